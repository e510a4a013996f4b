; The mission "Scene": a fight at red alert in the Kessra system between
; the shuttle and the patrol ship, both flown by the computer, watched
; from the scene camera. Escape opens the menu.

.global camera                  ; the scene camera, the player's ship
.global shuttle                 ; the shuttle Aldebaran
.global patrol                  ; the patrol ship Vesk

.include "flightmenu.inc"

.include "kessra.inc"

; Space in the Kessra system, beside the planet Aveline with the sun
; beyond: the scene camera is the player's ship, looking at the shuttle
; and the patrol ship that pass in front of it among a few asteroids.
.proc startflight() critical
    push 2
    push "scene.int"
    invoke missionstart
    pop
    push "Camera"
    invoke enterkessra
    set camera
    push "Aldebaran"
    push -44887.59
    push 2978.958
    push 35999.0
    push 0.046607
    push 2.369262
    push 6.0
    invoke placeship
    set shuttle
    push "Vesk"
    push -44721.83
    push 2988.699
    push 35879.25
    push -0.031582
    push -0.733656
    push 4.0
    invoke placeship
    set patrol
    invoke placerocks
    pop
    get camera
    push "view"
    shipsetbridgeview
.end

; An order word for a ship, with a ship (or 0) as its argument.
.proc order(ship, word, target)
    get ship
    get word
    get target
    push ""
    shipaction
.end

; The scene: the shuttle and the patrol ship are ordered to attack each
; other and fly the fight on their own. At the hardest AI level each also
; learns from it: its learned weights against the other are saved when
; the game ends and start its next fight. The crew reports it: a crew
; message, logged and shown in the info bar at the top of the screen for
; a while.
.proc fight()
    push "Tactical"
    push "The shuttle and the patrol ship open fire."
    push "empty"
    mmqmessage
    ; The patrol ship first stands off, about 600 units away.
    get patrol
    push -44390.6
    push 3008.0
    push 35640.0
    moveobject
    get shuttle
    push "Attack"
    get patrol
    invoke order
    pop
    get patrol
    push "Attack"
    get shuttle
    invoke order
    pop
    ; At the hardest level both learn from the fight.
    getdifficulty
    push 3
    lt
    iftrue follow
    get shuttle
    push "LearnOn"
    push 0
    invoke order
    pop
    get patrol
    push "LearnOn"
    push 0
    invoke order
    pop
follow:
    ; The scene camera keeps the shuttle in view.
    get camera
    push "camerafollow"
    get shuttle
    invoke order
    pop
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
