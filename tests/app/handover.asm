; The network mission "Hand-over" of the whole network game tests (the
; tests assemble it into their copies of the sample game, beside its
; mission file): every machine flies every player's ship beside the planet
; Aveline, its own as the player's, and writes each network event and each
; player with its slot and ship to the debug log. The master leaves after
; a few seconds of flight; the others leave two seconds after another
; player has taken over as master.

.global masterseen              ; 1 once an event 2 named a new master

.proc joined(name)
    push "event 0 "
    get name
    add
    debug
.end

.proc tossed(text)
    push "event 1 "
    get text
    add
    debug
.end

.proc master(name)
    push "event 2 "
    get name
    add
    debug
    push 1
    set masterseen
.end

.proc left(name)
    push "event 3 "
    get name
    add
    debug
.end

.proc shutdown(name)
    push "event 4 "
    get name
    add
    debug
.end

; A player's ship of the class the player chose, bound to the player (the
; network places it); its handle.
.proc playership(name)
    .local ship
    get name
    netEnumShips
    loadship
    set ship
    get name
    get ship
    netAddShip
    get ship
    ret
.end

; Every player the netgame counts, the own first: its slot and ship
; written down, its ship made; the own ship is the player's.
.proc players()
    .local name
    .local ship
    .local own
    push 1
    set own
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
    get own
    iffalse others
    get ship
    shipsetplayer
    push 0
    set own
others:
    goto next
done:
.end

; The end of this machine's game: the master at once, the others two
; seconds after a new master was named (or after half a minute).
.proc leave()
    .local n
    netIsMaster
    iftrue now
    push 0
    set n
wait:
    get masterseen
    iftrue seen
    get n
    push 300
    ge
    iftrue seen
    push 100
    wait
    get n
    push 1
    add
    set n
    goto wait
seen:
    push 2000
    wait
now:
    push "leaving"
    debug
    quit
.end

.main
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
    quit
    goto idle
started:
    push "started"
    debug
    enterspace
    invoke players
    pop
    push 3000
    wait
    invoke leave
    pop
idle:
    push 1000
    wait
    goto idle
.end
