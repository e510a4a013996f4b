; The network mission "Duel" (netduel.ndf): each player flies the ship
; chosen on the ship page from its bridge, beside the planet Aveline. The
; ships start still, 300 apart, each facing the middle of the ring they
; stand on, so that every player sees the others ahead.
;
; The host's two options hold on every machine from the start of the
; flight: the rounds (a best of one to ten) and the shields (down: no ship
; has shields, and none can raise them). A round ends when at most one
; ship is still flying, once three seconds have passed without another
; loss (so that every machine has heard of every loss); the one flying then
; wins it. The duel is decided when no other player can catch up with the
; leader in the rounds left, or after the last round (even wins: a draw).
; Until then every player's ship is made anew on its place of the ring a
; few seconds after each round. A player who leaves through the menu
; (Escape, then Quit Mission) is out of the duel for good; the last one in
; it has won. Once the duel is decided, a player whose ship is lost goes
; back to the main menu a few seconds later; a ship still flying flies on
; until its player leaves.
;
; The crew reports each loss, each round and the end of the duel; Enter
; opens the chat line to the others. The options, each player, network
; event, loss and round are written to the debug log as well.

.global names                   ; the players' names, the own first
.global keys                    ; their ships' handles as texts, in that order
.global outs                    ; "" flying, "out" lost this round, "left" gone
.global wins                    ; the rounds each player has won, as texts
.global own                     ; the own ship
.global flying                  ; the players flying this round
.global induel                  ; the players who have not left
.global over                    ; 1 once the duel is decided
.global lost                    ; 1 once the player goes back to the main menu
.global news                    ; the reports not yet said, "" for none
.global rounds = 3              ; the host's option 0: the best of how many
.global shields = 1             ; the host's option 1: 0 when they stay down
.global round                   ; the round flown, from 1
.global phase                   ; 0 fighting, 1 a round ending, 2 the next due, 3 over
.global since                   ; the game date (50ths of a second) it began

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

; The state of player i: "", "out" or "left".
.proc stateof(i)
    get outs
    get i
    arrayquery
    ret
.end

; The rounds player i has won.
.proc winsof(i)
    get wins
    get i
    arrayquery
    atoi
    ret
.end

; Player i is out: its ship lost this round (`why` 20), or gone from the
; duel (21), told by the text of entry `why` after the name. A round with
; at most one ship flying ends; a duel with one player left is won.
.proc out(i, why)
    .local name, state
    get i
    invoke stateof
    set state
    get state
    push "left"
    eq
    iftrue done
    get why
    push 21
    eq
    iftrue gone
    get state
    push ""
    eq
    iffalse done
    get outs
    get i
    push "out"
    arraysetelement
    goto counted
gone:
    get outs
    get i
    push "left"
    arraysetelement
    get induel
    push 1
    sub
    set induel
    get state
    push ""
    eq
    iffalse told
counted:
    get flying
    push 1
    sub
    set flying
told:
    get names
    get i
    arrayquery
    set name
    push "out "
    get name
    add
    debug
    get i
    iftrue others
    ; The own ship is lost; once the duel is over the player goes home.
    push 23
    invoke text
    invoke tell
    pop
    get over
    iffalse ending
    invoke home
    pop
    goto done
others:
    get name
    get why
    invoke text
    add
    invoke tell
    pop
ending:
    get over
    iftrue done
    get induel
    push 1
    gt
    iftrue fighting
    ; The others have left: the duel is won.
    invoke won
    pop
    invoke finished
    pop
    goto done
fighting:
    get flying
    push 1
    gt
    iftrue done
    get phase
    push 2
    eq
    iftrue done
    ; The round ends once no other loss has come for a while.
    push 1
    set phase
    getChrondel
    set since
done:
.end

; The player has won the duel.
.proc won()
    push "won"
    debug
    push 22
    invoke text
    invoke tell
    pop
.end

; The duel is decided: a player whose ship is lost goes home.
.proc finished()
    push 1
    set over
    push 3
    set phase
    push 0
    invoke stateof
    push ""
    eq
    iftrue done
    invoke home
    pop
done:
.end

; Back to the main menu, a few seconds after the crew has said so.
.proc home()
    push 24
    invoke text
    invoke tell
    pop
    push 1
    set lost
.end

; A ship that dies takes its player out of the round.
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

; The end of a round: the one ship still flying wins it. The duel is
; decided when the leader of the players still in it is ahead of every
; other by more than the rounds left, or when no round is left.
.proc decide()
    .local i, winner, best, second, leader, wins_i
    push -1
    set winner
    push 0
    set i
find:
    get i
    get names
    arraygetnumelements
    lt
    iffalse found
    get i
    invoke stateof
    push ""
    eq
    iffalse nextfind
    get i
    set winner
nextfind:
    get i
    push 1
    add
    set i
    goto find
found:
    get flying
    push 1
    eq
    iftrue one
    push -1
    set winner
one:
    push "round "
    get round
    add
    push " won by "
    add
    get winner
    push 0
    lt
    iftrue nobody
    get wins
    get winner
    push ""
    get winner
    invoke winsof
    push 1
    add
    add
    arraysetelement
    get names
    get winner
    arrayquery
    add
    debug
    get rounds
    push 1
    eq
    iftrue count
    get winner
    iftrue another
    push 28
    invoke text
    invoke tell
    pop
    goto count
another:
    get names
    get winner
    arrayquery
    push 27
    invoke text
    add
    invoke tell
    pop
    goto count
nobody:
    push "nobody"
    add
    debug
    get rounds
    push 1
    eq
    iftrue count
    push 29
    invoke text
    invoke tell
    pop
count:
    ; The best and the second best count of wins, and the one leader.
    push -1
    set best
    push -1
    set second
    push -1
    set leader
    push 0
    set i
tally:
    get i
    get names
    arraygetnumelements
    lt
    iffalse tallied
    get i
    invoke stateof
    push "left"
    eq
    iftrue nexttally
    get i
    invoke winsof
    set wins_i
    get wins_i
    get best
    gt
    iffalse notbest
    get best
    set second
    get wins_i
    set best
    get i
    set leader
    goto nexttally
notbest:
    get wins_i
    get second
    gt
    iffalse nexttally
    get wins_i
    set second
nexttally:
    get i
    push 1
    add
    set i
    goto tally
tallied:
    get best
    get second
    eq
    iffalse ahead
    push -1
    set leader
ahead:
    get best
    get second
    sub
    get rounds
    get round
    sub
    gt
    iftrue decided
    get round
    get rounds
    lt
    iftrue again
decided:
    get leader
    push 0
    lt
    iftrue drawn
    get leader
    iftrue lead
    invoke won
    pop
    goto over
lead:
    get names
    get leader
    arrayquery
    push 30
    invoke text
    add
    invoke tell
    pop
    goto over
drawn:
    push "drawn"
    debug
    push 31
    invoke text
    invoke tell
    pop
over:
    invoke finished
    pop
    goto done
again:
    push 2
    set phase
    getChrondel
    set since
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

; The activation of a ship's shields while they stay down: turning them
; off is let through, turning them on is refused.
.proc noshields(on)
    get on
    not
    ret
.end

; Every ship of the round made: the own one is the player's, flown from its
; bridge at red alert; with the shields down every ship's are off and stay
; so.
.proc crew()
    .local i, ship
    get own
    shipsetplayer
    get own
    push "view"
    shipsetbridgeview
    get own
    push 1
    shipSetAlertStatus
    get shields
    iftrue done
    push 0
    set i
again:
    get i
    get names
    arraygetnumelements
    lt
    iffalse done
    get i
    invoke stateof
    push ""
    eq
    iffalse next
    get keys
    get i
    arrayquery
    atoi
    set ship
    get ship
    push "Shields"
    turnoff
    get ship
    push "Shields"
    push noshields
    setactivatehandler
next:
    get i
    push 1
    add
    set i
    goto again
done:
.end

; Player i's ship for the round, in the lists; the own one kept.
.proc enter(i)
    .local ship
    get names
    get i
    arrayquery
    invoke playership
    set ship
    get keys
    get i
    push ""
    get ship
    add
    arraysetelement
    get outs
    get i
    push ""
    arraysetelement
    get flying
    push 1
    add
    set flying
    get i
    iftrue done
    get ship
    set own
done:
.end

; Every player the netgame counts, the own first: written down, its ship
; made.
.proc players()
    .local name
    arraynew
    set names
    arraynew
    set keys
    arraynew
    set outs
    arraynew
    set wins
    push 0
    set flying
    push 0
    set induel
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
    get names
    get name
    arrayadd
    pop
    get keys
    push ""
    arrayadd
    pop
    get outs
    push ""
    arrayadd
    pop
    get wins
    push "0"
    arrayadd
    pop
    get induel
    push 1
    add
    set induel
    get induel
    push 1
    sub
    invoke enter
    pop
    goto next
done:
.end

; The next round: the ships still flying make way for every player's new
; one.
.proc nextround()
    .local i, ship
    get round
    push 1
    add
    set round
    push 0
    set flying
    push 0
    set i
again:
    get i
    get names
    arraygetnumelements
    lt
    iffalse made
    get i
    invoke stateof
    push "left"
    eq
    iftrue next
    get i
    invoke stateof
    push ""
    eq
    iffalse fresh
    get keys
    get i
    arrayquery
    atoi
    set ship
    get ship
    validShipHandle
    iffalse fresh
    get ship
    deleteobject
fresh:
    get i
    invoke enter
    pop
next:
    get i
    push 1
    add
    set i
    goto again
made:
    invoke crew
    pop
    invoke announce
    pop
    push 0
    set phase
.end

; The round's number, logged and, in a duel of more than one, reported.
.proc announce()
    push "round "
    get round
    add
    debug
    get rounds
    push 1
    eq
    iftrue done
    push 25
    invoke text
    get round
    add
    push 26
    invoke text
    add
    get rounds
    add
    invoke tell
    pop
done:
.end

; The host's options as every machine holds them: the rounds (a slider, at
; least 1) and the shields (a button, 0 when the host set them down); the
; sample's own values without them.
.proc options()
    push 0
    netGetPregameDataType
    push 1
    eq
    iffalse button
    push 0
    netGetPregameData
    set rounds
button:
    push 1
    netGetPregameDataType
    push 1
    eq
    iffalse done
    push 1
    netGetPregameData
    set shields
done:
    get rounds
    push 1
    lt
    iffalse logged
    push 1
    set rounds
logged:
    push "rounds "
    get rounds
    add
    push " shields "
    add
    get shields
    add
    debug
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
    invoke options
    pop
    push 1
    set round
    invoke players
    pop
    invoke crew
    pop
    invoke announce
    pop
    push 0
    push died
    shipdeathhandler
    ; The reports the handlers left, said here (each holds this loop while
    ; it shows); the end of a round, the next round and the way home are
    ; timed here too, on the game's date.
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
    iftrue leave
    get phase
    push 1
    lt
    iftrue watch
    get phase
    push 2
    gt
    iftrue watch
    getChrondel
    get since
    sub
    get phase
    push 1
    eq
    iffalse pause
    push 150                    ; 3 seconds without another loss
    lt
    iftrue watch
    invoke decide
    pop
    goto watch
pause:
    push 200                    ; 4 seconds between the rounds
    lt
    iftrue watch
    invoke nextround
    pop
    goto watch
leave:
    push 6000
    wait
    leavespace
    push "main.int"
    exec
.end
