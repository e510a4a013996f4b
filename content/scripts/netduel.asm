; The network mission "Duel" (netduel.ndf): each player flies the ship
; chosen on the ship page from its bridge, beside the planet Aveline. The
; ships start still, 300 apart, each facing the middle of the ring they
; stand on, so that every player sees the others ahead. A ship destroyed
; is out of the duel: its player goes back to the main menu a few seconds
; later. A player who leaves through the menu (Escape, then Quit Mission)
; is out too. The last player flying has won and flies on until leaving.
; The crew reports each loss and the end of the duel; Enter opens the chat
; line to the others. Each player, network event and loss is written to
; the debug log as well.

.global names                   ; the players' names, the own first
.global keys                    ; their ships' handles as texts, in that order
.global outs                    ; "out" once that player is out, else ""
.global own                     ; the own ship
.global flying                  ; the players still in the duel
.global over                    ; 1 once the own ship is lost or the duel won
.global lost                    ; 1 once the own ship is lost
.global news                    ; the reports not yet said, "" for none

.include "flightmenu.inc"

; A text of the mission's string database.
.proc text(entry)
    push "netduel"
    get entry
    stringsGet
    ret
.end

; A report of the crew, said by the mission.
.proc report(line)
    push 0
    invoke text
    get line
    push "empty"
    mmSayMessage
.end

; A report for the main script to say: the handlers of the network and of
; the ships run inside the game's update, where the crew's message (a
; modal wait) must not run.
.proc tell(line)
    get news
    push ""
    eq
    iftrue first
    get news
    push " "
    add
    get line
    add
    set news
    goto done
first:
    get line
    set news
done:
.end

.proc joined(name)
    push "event 0 "
    get name
    add
    debug
.end

.proc tossed(line)
    push "event 1 "
    get line
    add
    debug
.end

.proc master(name)
    push "event 2 "
    get name
    add
    debug
.end

; A player who has left is out of the duel.
.proc left(name)
    .local i
    push "event 3 "
    get name
    add
    debug
    get name
    invoke indexof
    set i
    get i
    push 0
    lt
    iftrue done
    get i
    push 21
    invoke out
    pop
done:
.end

.proc shutdown(name)
    push "event 4 "
    get name
    add
    debug
.end

; The index of a player by name, or -1.
.proc indexof(name)
    .local i
    push 0
    set i
again:
    get i
    get names
    arraygetnumelements
    lt
    iffalse none
    get names
    get i
    arrayquery
    get name
    eq
    iftrue found
    get i
    push 1
    add
    set i
    goto again
none:
    push -1
    ret
found:
    get i
    ret
.end

; Player i is out of the duel, told by the text of entry `why` after the
; name: once only. The last one flying has won.
.proc out(i, why)
    .local name
    get outs
    get i
    arrayquery
    push "out"
    eq
    iftrue done
    get outs
    get i
    push "out"
    arraysetelement
    get names
    get i
    arrayquery
    set name
    push "out "
    get name
    add
    debug
    get flying
    push 1
    sub
    set flying
    get i
    iftrue others
    ; The own ship is lost: the main script takes the player home.
    push 1
    set over
    push 1
    set lost
    push 23
    invoke text
    invoke tell
    pop
    goto done
others:
    get name
    get why
    invoke text
    add
    invoke tell
    pop
    get flying
    push 1
    gt
    iftrue done
    get over
    iftrue done
    push 1
    set over
    push "won"
    debug
    push 22
    invoke text
    invoke tell
    pop
done:
.end

; A ship that dies takes its player out of the duel.
.proc died(ship)
    .local key, i
    push ""
    get ship
    add
    set key
    push 0
    set i
again:
    get i
    get keys
    arraygetnumelements
    lt
    iffalse done
    get keys
    get i
    arrayquery
    get key
    eq
    iffalse next
    get i
    push 20
    invoke out
    pop
    goto done
next:
    get i
    push 1
    add
    set i
    goto again
done:
.end

; A player's ship of the class the player chose, bound to the player, at
; the place of its slot on a ring of radius 150 about the duel's middle,
; facing the middle; its handle.
.proc playership(name)
    .local ship, slot, x, z, heading
    get name
    netEnumShips
    loadship
    set ship
    get name
    get ship
    netAddShip
    get name
    netGetSlot
    push 4
    mod
    set slot
    push -45000.0
    set x
    push 35000.0
    set z
    push 0.0
    set heading
    get slot
    push 0
    eq
    iffalse one
    get x
    push 150.0
    sub
    set x
    push 1.5708
    set heading
    goto place
one:
    get slot
    push 1
    eq
    iffalse two
    get x
    push 150.0
    add
    set x
    push -1.5708
    set heading
    goto place
two:
    get slot
    push 2
    eq
    iffalse three
    get z
    push 150.0
    sub
    set z
    goto place
three:
    get z
    push 150.0
    add
    set z
    push 3.1416
    set heading
place:
    get ship
    get x
    push 3000.0
    get z
    moveobject
    get ship
    push 0.0
    get heading
    push 0.0
    push 0.0
    shipsetrelv
    get ship
    ret
.end

; Every player the netgame counts, the own first: written down, its ship
; made; the own ship is the player's, flown from its bridge at red alert.
.proc players()
    .local name, ship
    arraynew
    set names
    arraynew
    set keys
    arraynew
    set outs
    push 0
    set flying
next:
    netEnumPlayers
    set name
    get name
    push 0
    eq
    iftrue done
    push "player "
    get name
    add
    push " slot "
    add
    get name
    netGetSlot
    add
    push " ship "
    add
    get name
    netEnumShips
    add
    debug
    get name
    invoke playership
    set ship
    get names
    get name
    arrayadd
    pop
    get keys
    push ""
    get ship
    add
    arrayadd
    pop
    get outs
    push ""
    arrayadd
    pop
    get flying
    push 1
    add
    set flying
    get own
    iftrue next
    get ship
    set own
    goto next
done:
    get own
    shipsetplayer
    get own
    push "view"
    shipsetbridgeview
    get own
    push 1
    shipSetAlertStatus
.end

.main
    push ""
    set news
    ; A message of the crew or of the chat shows for 3 seconds (it holds the
    ; player's keys meanwhile; the duel goes on).
    push 2
    sayMsgTimeout
    ; Escape: the menu of a network mission.
    push 27
    push netescape
    addkey
    ; The menu left the palette black.
    push 0
    fadein
    push joined
    registerNetJoinCallback
    push tossed
    NetTossInfoHanlder
    push master
    NetMasterHandler
    push left
    netDisconnectHandler
    push shutdown
    netShutdownHandler
    push "waiting for the start"
    debug
    netWaitSync
    iftrue started
    push "the start failed"
    debug
    push "main.int"
    exec
started:
    push "started"
    debug
    push 0
    setChrondel
    enterspace
    invoke players
    pop
    push 0
    push died
    shipdeathhandler
    ; The reports the handlers left, said here; a player whose ship is lost
    ; goes back to the main menu a few seconds later, which closes the own
    ; part of the network game.
watch:
    push 250
    wait
    get news
    push ""
    eq
    iftrue quiet
    get news
    push ""
    set news
    invoke report
    pop
quiet:
    get lost
    iffalse watch
    push 6000
    wait
    leavespace
    push "main.int"
    exec
.end
