; The recursive Fibonacci numbers: fib(n) = n below 2, else fib(n - 1) + fib(n - 2).
.proc fib(n)
    get n
    push 2
    lt
    iffalse recurse
    get n
    ret
recurse:
    get n
    push 1
    sub
    invoke fib
    get n
    push 2
    sub
    invoke fib
    add
    ret
.end
.main
.end
