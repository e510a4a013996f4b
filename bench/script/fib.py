# The same recursion as fib.zs; prints the CPU seconds it took and its result.
import sys
import time


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


n = int(sys.argv[1])
start = time.process_time()
result = fib(n)
print(time.process_time() - start, result)
