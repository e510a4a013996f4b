; The custom mission ("Create a mission", m30x.int): the two teams set up
; on the menu's create-mission page face each other beside the planet
; Aveline, and the player flies the ship picked there. The page hands over
; one script array per team: each ship's load name, then the index of the
; picked ship in that team ("-1" for none). The two teams face each other
; and keep their course until fired upon; a ship hit fights back. Losing
; the player's ship leads back to the main menu. Escape opens the menu.
; The teams' arrays are kept in exported variables, so that a game saved
; in this mission brings them back when it is loaded, after a new start of
; the game too.

.global team1                   ; the teams' arrays
.global team2
.global player                  ; the picked ship, 0 until it is placed
.global other                   ; the last ship placed that is not picked

; The kept arrays: their elements one after the other (team 1's, then team
; 2's; at most eight ships and the two picked indexes), the number of team
; 1's and of all.
.extvar custom0, custom1, custom2, custom3, custom4, custom5, custom6, custom7, custom8, custom9
.extvar customcut, customcount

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
    ; A saved game of this mission loaded (it names this mission before
    ; the flight starts): its teams; else the menu's, kept.
    get missionfile
    push "m30x.int"
    eq
    iffalse new
    invoke savedteams
    pop
    goto teams
new:
    invoke keepteams
    pop
teams:
    push 30
    push "m30x.int"
    invoke missionstart
    pop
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

; The exported variable that keeps the element of an index (0-9).
.proc item(i)
    get i
    iftrue not0
    push custom0
    ret
not0:
    get i
    push 1
    eq
    iffalse not1
    push custom1
    ret
not1:
    get i
    push 2
    eq
    iffalse not2
    push custom2
    ret
not2:
    get i
    push 3
    eq
    iffalse not3
    push custom3
    ret
not3:
    get i
    push 4
    eq
    iffalse not4
    push custom4
    ret
not4:
    get i
    push 5
    eq
    iffalse not5
    push custom5
    ret
not5:
    get i
    push 6
    eq
    iffalse not6
    push custom6
    ret
not6:
    get i
    push 7
    eq
    iffalse not7
    push custom7
    ret
not7:
    get i
    push 8
    eq
    iffalse not8
    push custom8
    ret
not8:
    push custom9
    ret
.end

; One team's array kept from the element `from` on; the index after its
; last element.
.proc keepteam(handle, from)
    .local count, i
    get handle
    arraygetnumelements
    set count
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
    get from
    get i
    add
    invoke item
    store_external
    get i
    push 1
    add
    set i
    goto again
done:
    get from
    get count
    add
    ret
.end

; The teams the menu's create-mission page set up, kept.
.proc keepteams()
    ; The variables of this mission, with the arrays' elements.
    export_var custom0
    export_var custom1
    export_var custom2
    export_var custom3
    export_var custom4
    export_var custom5
    export_var custom6
    export_var custom7
    export_var custom8
    export_var custom9
    export_var customcut
    export_var customcount
    get team1
    push 0
    invoke keepteam
    set customcut
    get team2
    get customcut
    invoke keepteam
    set customcount
.end

; The teams of a saved game: the kept elements in new arrays.
.proc savedteams()
    .local i
    arraynew
    set team1
    arraynew
    set team2
    push 0
    set i
again:
    get i
    get customcount
    lt
    iffalse done
    get team2
    get i
    get customcut
    lt
    iffalse add
    pop
    get team1
add:
    get i
    invoke item
    fetch_external
    arrayadd
    pop
    get i
    push 1
    add
    set i
    goto again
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
