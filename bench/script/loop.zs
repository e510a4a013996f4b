; Ten million rounds (the count is the argument) of two additions on local
; variables; returns s.
.proc loop(n)
.local s, i
top:
    get i
    get n
    lt
    iffalse done
    get s
    push 3
    add
    set s
    get i
    push 1
    add
    set i
    goto top
done:
    get s
    ret
.end
.main
.end
