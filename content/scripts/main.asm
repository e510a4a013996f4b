; The sample game's main script: a start window with the game's title, its
; theme and three buttons: "Fly" enters space in the Kessra system with the player's
; shuttle and a patrol ship, "Scene" plays a short scripted fight, "Quit"
; (or Escape) leaves the game. The main menu pages stand in for this
; window once they exist.

.global busy                    ; a button's work is under way
.global camera                  ; the scene camera, the player's ship
.global shuttle                 ; the shuttle Aldebaran
.global patrol                  ; the patrol ship Vesk

; Escape and the quit button.
.proc quitgame()
    quit
.end

; The start window: the background picture, the title and the buttons.
.proc startwindow()
    push "start"
    push 0
    push 0
    push 640
    push 480
    createwin
    push "start"
    select
    push "title.gfx"
    display
    ; The title, centred over the picture's left half.
    push 104
    setfont
    push 0.85
    push 0.9
    push 1.0
    settextcolor
    push "OSTRAVEL PELLUMIN"
    push 20
    push 40
    push 600
    push 64
    push 2
    format
    push 102
    setfont
    push 0.55
    push 0.65
    push 0.85
    settextcolor
    push "A sample flight of the zor engine"
    push 20
    push 104
    push 600
    push 30
    push 2
    format
    ; The buttons.
    push 103
    setfont
    push 0.9
    push 0.95
    push 1.0
    settextcolor
    push "fly"
    push "Fly"
    push fly
    push 200
    invoke addstartbutton
    pop
    push "scene"
    push "Scene"
    push scene
    push 256
    invoke addstartbutton
    pop
    push "quit"
    push "Quit"
    push quitgame
    push 312
    invoke addstartbutton
    pop
    push 100
    setfont
    push 0.5
    push 0.55
    push 0.7
    settextcolor
    push "Escape leaves the game."
    push 20
    push 440
    push 600
    push 24
    push 2
    format
    showwin
    ; The title theme (the music's first song) while the window is up.
    push 0
    musicsetsong
.end

; One button of the start window: its pictures, its label and the procedure
; its release calls.
.proc addstartbutton(name, label, proc, y)
    get name
    push 40
    get y
    push 180
    push 40
    addbutton
    get name
    push "btndown.gfx"
    push "btnup.gfx"
    push "btnover.gfx"
    addbuttongfx
    get name
    get label
    addbuttontext
    get name
    push 0
    push 0
    push 0
    get proc
    addbuttonproc
.end

.proc fly()
    get busy
    iftrue done
    push 1
    set busy
    invoke startflight
    pop
    ; A ship close by: the bridge goes to yellow alert.
    get camera
    push 2
    shipSetAlertStatus
    invoke drift
    pop
done:
.end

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

.proc scene()
    get busy
    iftrue done
    push 1
    set busy
    invoke startflight
    pop
    ; The fight: red alert on the bridge.
    get camera
    push 1
    shipSetAlertStatus
    invoke fight
    pop
done:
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
    showmouse
    push 27                     ; Escape
    push quitgame
    addkey
    invoke startwindow
    pop
.end
