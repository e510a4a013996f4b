-- The same recursion as fib.zs; prints the CPU seconds it took and its result.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local n = tonumber(arg[1])
local start = os.clock()
local result = fib(n)
print(os.clock() - start, result)
