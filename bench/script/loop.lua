-- The same loop as loop.zs; prints the CPU seconds it took and its result.
local function loop(n)
  local s, i = 0, 0
  while i < n do
    s = s + 3
    i = i + 1
  end
  return s
end
local n = tonumber(arg[1])
local start = os.clock()
local result = loop(n)
print(os.clock() - start, result)
