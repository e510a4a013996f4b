; The mission "Fly": space in the Kessra system in the player's ship,
; beside the planet Aveline with the sun Kessra beyond, among asteroids,
; while the shuttle and the patrol ship fly past and the bridge sounds the
; yellow alert. Escape opens the menu.

.global camera                  ; the scene camera, the player's ship
.global shuttle                 ; the shuttle Aldebaran
.global patrol                  ; the patrol ship Vesk

.include "flightmenu.inc"

; Both ships fly on along their headings, a step every 40 ms for a
; minute: the shuttle at 50 units a second, the patrol ship at 37.
.proc drift()
    .local n
    push 0
    set n
again:
    get n
    push 1500
    lt
    iffalse done
    get shuttle
    get shuttle
    push 1.39
    push -0.09
    push -1.43
    moveToOffset
    get patrol
    get patrol
    push -1.0
    push 0.047
    push 1.11
    moveToOffset
    push 40
    wait
    get n
    push 1
    add
    set n
    goto again
done:
.end

.include "kessra.inc"

.main
    push 27
    push escape
    addkey
    ; The menu left the palette black.
    push 0
    fadein
    invoke startflight
    pop
    ; A ship close by: the bridge goes to yellow alert.
    get camera
    push 2
    shipSetAlertStatus
    invoke drift
    pop
.end
