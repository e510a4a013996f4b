; The sample game's main script: a start window with the game's title and
; three buttons: "Fly" enters space in the Kessra system with the player's
; shuttle and a patrol ship, "Scene" plays a short scripted fight, "Quit"
; (or Escape) leaves the game. The main menu pages stand in for this
; window once they exist.

.global busy                    ; a button's work is under way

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
done:
.end

.proc scene()
    get busy
    iftrue done
    push 1
    set busy
done:
.end

.main
    push 27                     ; Escape
    push quitgame
    addkey
    invoke startwindow
    pop
.end
