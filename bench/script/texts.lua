-- The same texts as texts.zs, joined one piece at a time as the script joins
-- them (three new strings a round); prints the CPU seconds it took and its result.
local function texts(n)
  local s, i = "", 0
  while i < n do
    s = (("ship " .. i) .. " at ") .. i * 7
    i = i + 1
  end
  return i, s
end
local n = tonumber(arg[1])
local start = os.clock()
local result, last = texts(n)
print(os.clock() - start, result, last)
