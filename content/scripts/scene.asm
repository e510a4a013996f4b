; The mission "Scene": a short scripted fight at red alert in the Kessra
; system, in which the hulls collide and the patrol ship blows up. Escape
; opens the menu.

.global camera                  ; the scene camera, the player's ship
.global shuttle                 ; the shuttle Aldebaran
.global patrol                  ; the patrol ship Vesk

.include "flightmenu.inc"

.include "kessra.inc"

; The scene: the shuttle turns on the patrol ship, locks on to it and
; closes in while the patrol ship turns away and runs; then the patrol
; ship blows up. The crew reports both: crew messages, logged and shown
; in the info bar at the top of the screen for a while.
.proc fight()
    .local n
    push "Tactical"
    push "The shuttle turns on the patrol ship."
    push "empty"
    mmqmessage
    get shuttle
    get patrol
    push 0.0
    shipsetaim
    get shuttle
    get patrol
    shipSetTarget
    get patrol
    push -0.2
    push -1.4
    push 0.0
    push 0.0
    shipsetrelv
    push 0
    set n
again:
    get n
    push 60
    lt
    iffalse done
    get shuttle
    get shuttle
    get patrol
    push 0.03
    moveBetween
    get patrol
    get patrol
    push -1.93
    push 0.4
    push 0.33
    moveToOffset
    push 40
    wait
    get n
    push 1
    add
    set n
    goto again
done:
    get patrol
    blowShipUp
    push "Tactical"
    push "The patrol ship is destroyed."
    push "empty"
    mmqmessage
.end

.main
    push 27
    push escape
    addkey
    ; The menu left the palette black.
    push 0
    fadein
    invoke startflight
    pop
    ; The fight: red alert on the bridge.
    get camera
    push 1
    shipSetAlertStatus
    invoke fight
    pop
.end
