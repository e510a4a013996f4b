; The mission "Scene": a short scripted fight at red alert in the Kessra
; system, in which the hulls collide and the patrol ship blows up. Escape
; opens the menu.

.global camera                  ; the scene camera, the player's ship
.global shuttle                 ; the shuttle Aldebaran
.global patrol                  ; the patrol ship Vesk

; Escape: the menu over the flight (button set 2), its key given back
; when the flight goes on. The menu reads Escape itself meanwhile.
.proc escape()
    push 27
    deletekey
    push load
    push mission
    push save
    push leave
    push 0                      ; no network game
    push 2
    mainmenu
    ; The menu left the palette black: the flight shows again.
    push 0
    fadein
    push 27
    push escape
    addkey
.end

; A saved game, or New Game (-1): the flight starts again.
.proc load(slot)
    leavespace
    get slot
    push -1
    eq
    iftrue flight
    get slot
    loadexports
flight:
    push "fly.int"
    exec
.end

; Another mission: its script takes over.
.proc mission(name)
    leavespace
    get name
    exec
.end

.proc save(slot)
    get slot
    saveexports
.end

; Quit (1) ends the game, Quit Mission (-1) goes back to the main menu,
; Resume (0) goes on flying.
.proc leave(code)
    get code
    push 1
    eq
    iffalse notquit
    quit
    goto done
notquit:
    get code
    push -1
    eq
    iffalse done
    leavespace
    push "main.int"
    exec
done:
.end

; A ship of the catalogue at a point, turned by the angles about X and Y
; and given a forward speed; its handle.
.proc placeship(name, x, y, z, ax, ay, speed)
    .local ship
    get name
    loadship
    set ship
    get ship
    get x
    get y
    get z
    moveobject
    get ship
    get ax
    get ay
    push 0.0
    get speed
    shipsetrelv
    get ship
    ret
.end

; An asteroid of the field at a point.
.proc placerock(name, x, y, z)
    .local rock
    get name
    loadobject
    set rock
    get rock
    get x
    get y
    get z
    moveobject
.end

; Space in the Kessra system, beside the planet Aveline with the sun
; beyond: the scene camera is the player's ship, looking at the shuttle
; and the patrol ship that pass in front of it among a few asteroids.
.proc startflight() critical
    push 0
    setChrondel
    enterspace
    push "Camera"
    push -45000.0
    push 3000.0
    push 36000.0
    push 0.064327
    push 1.831399
    push 0.0
    invoke placeship
    set camera
    get camera
    shipsetplayer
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
    push "Boulder"
    push -44041.54
    push 2742.559
    push 36158.39
    invoke placerock
    pop
    push "Asteroid"
    push -43788.63
    push 2843.027
    push 35915.0
    invoke placerock
    pop
    push "Boulder"
    push -43535.7
    push 2943.494
    push 35671.61
    invoke placerock
    pop
    push "Asteroid"
    push -43305.14
    push 2684.705
    push 35434.2
    invoke placerock
    pop
    push "Boulder"
    push -43052.21
    push 2785.172
    push 35190.8
    invoke placerock
    pop
    push "Asteroid"
    push -42799.3
    push 2885.639
    push 34947.42
    invoke placerock
    pop
    get camera
    push "view"
    shipsetbridgeview
.end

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
