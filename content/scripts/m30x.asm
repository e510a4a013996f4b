; The custom mission ("Create a mission", m30x.int): the two teams set up
; on the menu's create-mission page face each other beside the planet
; Aveline, and the player flies the ship picked there. The page hands over
; one script array per team: each ship's load name, then the index of the
; picked ship in that team ("-1" for none). The two teams face each other
; and keep their course until fired upon; a ship hit fights back. Losing
; the player's ship leads back to the main menu. Escape opens the menu.

.global team1                   ; the teams' arrays
.global team2
.global player                  ; the picked ship, 0 until it is placed
.global other                   ; the last ship placed that is not picked

.include "flightmenu.inc"

.include "player.inc"

; One team's ships in a row, from (x, 3000, z) on, 200 apart, turned by
; the angle about Y; the picked one becomes the player's ship.
.proc placeteam(handle, x, z, heading)
    .local count, picked, i, ship
    get handle
    arraygetnumelements
    push 1
    sub
    set count
    get handle
    get count
    arrayquery
    set picked
    push 0
    set i
again:
    get i
    get count
    lt
    iffalse done
    get handle
    get i
    arrayquery
    loadship
    set ship
    get ship
    get x
    get i
    push 200.0
    mul
    add
    push 3000.0
    get z
    moveobject
    get ship
    push 0.0
    get heading
    push 0.0
    push 4.0
    shipsetrelv
    ; The index as text, to compare with the picked one.
    push ""
    get i
    add
    get picked
    eq
    iffalse notpicked
    get ship
    set player
    goto next
notpicked:
    get ship
    set other
next:
    get i
    push 1
    add
    set i
    goto again
done:
.end

.proc start() critical
    push 0
    setChrondel
    enterspace
    ; The teams face each other 1500 apart, the second row 100 to the
    ; side of the first, so that their ships pass each other.
    get team1
    push -45000.0
    push 36000.0
    push 3.14159
    invoke placeteam
    pop
    get team2
    push -44900.0
    push 34500.0
    push 0.0
    invoke placeteam
    pop
    push 0
    push hurt
    shipdamagehandler
    get player
    iffalse done
    get player
    shipsetplayer
    get player
    push "view"
    shipsetbridgeview
    invoke crew
    pop
    ; The other side can be hailed from the communications station.
    get other
    iffalse done
    get player
    get other
    addhail
done:
.end

.main
    push 27
    push escape
    addkey
    ; The menu left the palette black.
    push 0
    fadein
    push "createHandles"
    push 0
    queryengine
    set team1
    push "createHandles"
    push 1
    queryengine
    set team2
    invoke start
    pop
    ; No ship picked: back to the main menu.
    get player
    iftrue done
    leavespace
    push "main.int"
    exec
done:
.end
