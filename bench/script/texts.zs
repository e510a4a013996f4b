; Builds a text in each of n rounds (the argument), "ship " + i + " at " + i * 7,
; three new heap strings a round, all in one time slice; returns the rounds.
.proc texts(n)
.local s, i
top:
    get i
    get n
    lt
    iffalse done
    push "ship "
    get i
    add
    push " at "
    add
    get i
    push 7
    mul
    add
    set s
    get i
    push 1
    add
    set i
    goto top
done:
    get i
    ret
.end
.main
.end
