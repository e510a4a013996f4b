; The sample game's main script: the main menu, with the title theme. Its
; missions fly in the Kessra system: "Fly" (fly.int) and "Scene"
; (scene.int), and "Create a mission" (m30x.int) sets two teams of ships
; against each other; the network mission "Duel" (netduel.int) starts from
; the multiplayer page. New Game flies the first mission; Quit (or Escape,
; then C) leaves the game. A saved game names the mission it was saved in
; (the exported variable missionfile), and loading it flies that mission;
; a saved game naming anything else loads nothing.

.extvar missionfile

.include "savedgame.inc"

; The menu on its title page with the main column (button set 0).
.proc openmenu()
    push load
    push mission
    push 0                      ; nothing to save outside a mission
    push leave
    push network
    push 0
    mainmenu
.end

; New Game (slot -1): the first flight. A saved game: the game's variables
; come back, and the mission it was saved in starts again (the first
; flight when it names none). A saved game that cannot be loaded leaves
; everything as it was, and the menu shows again.
.proc load(slot)
    .local file
    push "fly.int"
    set file
    get slot
    push -1
    eq
    iftrue flight
    ; A save that names no mission flies the first flight.
    push ""
    set missionfile
    get slot
    invoke loadgame
    iftrue saved
    invoke openmenu
    ret
saved:
    get missionfile
    push ""
    eq
    iftrue flight
    get missionfile
    set file
flight:
    get file
    exec
.end

; The network game the multiplayer page set up: its mission's script
; takes over.
.proc network(file)
    get file
    exec
.end

; A mission of the list: its script takes over.
.proc mission(name)
    get name
    exec
.end

; The quit page ends the game; anything else shows the menu again.
.proc leave(code)
    get code
    push 1
    eq
    iffalse again
    quit
    goto done
again:
    invoke openmenu
    pop
done:
.end

; The missions the menu offers; no mission flown yet.
.proc offermissions() critical
    push "fly.int"
    push 1
    setmissionavalible
    push "scene.int"
    push 1
    setmissionavalible
    push "m30x.int"
    push 1
    setmissionavalible
    export_var missionfile
    push ""
    set missionfile
.end

.main
    showmouse
    push "fullscreen"
    push 0
    push 0
    push 640
    push 480
    createwin
    push "fullscreen"
    select
    invoke offermissions
    pop
    ; The title theme (the music's first song) while the menu is up.
    push 0
    musicsetsong
    invoke openmenu
    pop
.end
