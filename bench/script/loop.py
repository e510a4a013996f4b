# The same loop as loop.zs; prints the CPU seconds it took and its result.
import sys
import time


def loop(n):
    s = 0
    i = 0
    while i < n:
        s = s + 3
        i = i + 1
    return s


n = int(sys.argv[1])
start = time.process_time()
result = loop(n)
print(time.process_time() - start, result)
