; The mission "Fly": the player flies the shuttle Aldebaran from its bridge
; in the Kessra system, beside the planet Aveline with the sun Kessra
; beyond, among asteroids, while the patrol ship Vesk flies past and the
; bridge sounds the yellow alert. The patrol ship fights back when fired
; upon; losing the shuttle (to the patrol ship, or by flying into the
; planet or the sun) leads back to the main menu. Destroying the patrol
; ship wins the flight, unless the shuttle is lost too: the crew says so,
; the helm takes the shuttle home and the main menu comes back. Escape
; opens the menu.

.global player                  ; the shuttle Aldebaran, the player's ship
.global patrol                  ; the patrol ship Vesk
.global fighting                ; 1 once the patrol ship was fired upon
.global down                    ; 1 once the shuttle broke up
.global unsaid                  ; the mission's lines queued and not yet said
.global ending                  ; 1 once the flight ends, won or lost
.global after                   ; seconds from its lines said to the main menu
.global leaving                 ; 1 once the main menu is on its way

.include "flightmenu.inc"

.include "kessra.inc"

.include "player.inc"

; The shuttle where the scene camera stands in "Scene", looking at the
; planet and the sun, with its bridge; the asteroids in front of it, and
; the patrol ship 1,200 units ahead, crossing the view between the planet
; and the sun (far enough for a bolt fired at it to be seen on its way).
.proc start() critical
    push 1
    push "fly.int"
    invoke missionstart
    pop
    push "Aldebaran"
    invoke enterkessra
    set player
    push "Vesk"
    push -43909.4
    push 2966.2
    push 35498.9
    push 0.0
    push 0.261
    push 4.0
    invoke placeship
    set patrol
    ; A patrol ship worn from its own patrol: it takes three times the
    ; damage of a fresh one, so that a first flight can be won (and in the
    ; fight its crew and engines give less: see fight).
    get patrol
    push 3.0
    shipsetarmorrating
    invoke placerocks
    pop
    get player
    push "view"
    shipsetbridgeview
.end

; The patrol ship crosses the view along its heading at 25 units a second,
; a step every 40 ms for a minute, until it is fired upon and flies the
; fight.
.proc drift()
    .local n
    push 0
    set n
again:
    get n
    push 1500
    lt
    iffalse done
    get fighting
    iftrue done
    get patrol
    get patrol
    push 0.258
    push 0.0
    push 0.966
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

; The patrol ship broke up: tactical says so (from the mission's queue of
; lines, which keeps every line in turn: the crew's reports drop a second
; ship's break-up said as the first one's plays). Unless the shuttle is
; lost too, the flight is won: the helm says what comes next, and a few
; seconds after that the main menu is back, as after a loss.
.proc won(ship)
    ; The patrol ship drifts no more.
    push 1
    set fighting
    push "Tactical"
    push "The patrol ship is destroyed."
    push "tactical"
    invoke say
    pop
    invoke flying
    iffalse done
    push 3
    timed_call home
done:
.end

.proc home()
    ; Lost meanwhile: the loss's ending holds.
    invoke flying
    iffalse done
    push "Helm"
    push "The way is clear, Captain. Taking us home."
    push "helm"
    invoke say
    pop
    push 4
    invoke finish
    pop
done:
.end

; A line of the mission's, from its queue of lines. The queue says a line
; only once the spoken line before it has ended, so it may wait.
.proc say(speaker, text, media)
    ; Counted first: with the messages off, the queue reports the line said
    ; at once.
    get unsaid
    push 1
    add
    set unsaid
    get speaker
    get text
    get media
    mmqmessage
.end

; The end of a line said from the queue (its spoken line over): when it was
; the mission's last one still to say, an ending waits no more.
.proc said(media)
    get unsaid
    iffalse done
    get media
    push "tactical"
    eq
    get media
    push "helm"
    eq
    or
    iffalse done
    get unsaid
    push 1
    sub
    set unsaid
    get unsaid
    iftrue done
    get ending
    iffalse done
    invoke homeward
    pop
done:
.end

; The flight ends: the main menu comes back the seconds given after the
; mission's lines have all been said, so that each is seen before it goes;
; a queue that has not said them within 20 seconds holds it no longer.
.proc finish(seconds)
    get ending
    iftrue done
    push 1
    set ending
    get seconds
    set after
    get unsaid
    iftrue wait
    invoke homeward
    pop
    goto done
wait:
    push 20
    timed_call homeward
done:
.end

; The main menu on its way, once.
.proc homeward()
    get leaving
    iftrue done
    push 1
    set leaving
    get after
    timed_call gameover
done:
.end

; The patrol ship fights, worn from its patrol: its crew repairs at a
; tenth of the pace (a hit stays for minutes, not seconds), and its engines
; give six tenths of their speed (it crosses the view slowly enough for the
; beams to meet it, and does not run far).
.proc fight()
    get patrol
    push "Repair rate"
    push 0.1
    setShipRate
    get patrol
    push "MaxVelocity"
    get patrol
    push "MaxVelocity"
    getShipRate
    push 0.6
    mul
    setShipRate
.end

; The shuttle broke up: the flight is lost, whatever else breaks up. The
; view stays beside the wreck for five seconds after the mission's lines
; have been said.
.proc shuttlelost(ship)
    push 1
    set down
    push 5
    invoke finish
    pop
.end

; Whether the shuttle still flies (1): not broken up, and its hull not shot
; away (a ship without hull breaks up a moment later).
.proc flying()
    get down
    iftrue no
    get player
    validShipHandle
    iffalse no
    get player
    push "Hull"
    getshipstat
    push 0
    gt
    ret
no:
    push 0
.end

; A ship hit: the patrol ship leaves its course to fight back.
.proc hit(ship, amount, kind, attacker)
    get ship
    get patrol
    eq
    iffalse done
    get attacker
    iffalse done
    get fighting
    iftrue done
    push 1
    set fighting
    invoke fight
    pop
done:
    get ship
    get amount
    get kind
    get attacker
    invoke hurt
.end

.main
    push 27
    push escape
    addkey
    ; The menu left the palette black.
    push 0
    fadein
    invoke start
    pop
    invoke crew
    pop
    get player
    push shuttlelost
    shipdeathhandler
    push 0
    push hit
    shipdamagehandler
    ; The end of each line said from the queue.
    push said
    setDiaMediaCallback
    ; The patrol ship destroyed: the crew says so, and the flight is won.
    get patrol
    push won
    shipdeathhandler
    ; The patrol ship can be hailed from the communications station.
    get player
    get patrol
    addhail
    ; A ship close by: the bridge goes to yellow alert.
    get player
    push 2
    shipSetAlertStatus
    invoke drift
    pop
.end
