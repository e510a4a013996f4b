/* Added to lld's own layout of zor (release build): the start-up code and
   the lazy-binding stubs every call into a shared library goes through
   (.init, .fini, .plt) come before the code, beside the functions of
   startup_order.txt, instead of after the last of the code; the exception
   tables, read only when an exception is thrown, come after the unwind
   tables, away from the relocations and read-only data start-up reads.
   Each page touched maps its neighbours too (the kernel's fault-around),
   so what start-up touches is best kept together. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
SECTIONS {
  .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) }
} INSERT AFTER .eh_frame;
