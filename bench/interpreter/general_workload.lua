-- The same work as general_workload.bsl, in Lua 5.4, printing the same lines.

local function fibonacci(n)
  if n < 2 then return n end
  return fibonacci(n - 1) + fibonacci(n - 2)
end

-- Lua has no parameters by reference: the sum lives in a one-field table
-- passed to the procedure, which updates it in place.
local function accumulate(sum, value)
  sum[1] = sum[1] + value
end

-- arithmetic with the remainder
local sum = 0
for n = 1, 2000000 do
  sum = sum + (n * n) % 7 + n % 13
end
print("арифметика " .. sum)

-- recursion
print("рекурсия " .. fibonacci(25))

-- procedure calls with a parameter by reference
local total = {0}
for n = 1, 1000000 do
  accumulate(total, n % 10)
end
print("по ссылке " .. total[1])

-- a map of numeric keys: insertion, lookups of present keys, mixed lookups
local map, keys = {}, 0
for n = 1, 200000 do
  map[n * 7] = n
  keys = keys + 1
end
sum = 0
for n = 1, 200000 do
  sum = sum + map[n * 7]
end
local found = 0
for n = 1, 200000 do
  local value = map[n * 3]
  if value ~= nil then found = found + value end
end
print("ключей " .. keys)
print("сумма найденных " .. sum)
print("смешанный поиск " .. found)

-- an array filled and walked both ways (the fold depends on the order)
local array = {}
for n = 1, 100000 do
  array[#array + 1] = n % 1000
end
local forward = 0
for _, element in ipairs(array) do
  forward = (forward * 31 + element) % 1000003
end
local backward = 0
for index = #array, 1, -1 do
  backward = (backward * 31 + array[index]) % 1000003
end
print("вперёд " .. forward)
print("назад " .. backward)

-- a text of 100,000 pieces, each formatted (table.concat is how Lua joins)
local pieces = {}
for n = 1, 100000 do
  pieces[#pieces + 1] = string.format("%.3f", n / 8) .. ";"
end
local text = table.concat(pieces)
print("длина " .. #text)
print("начало " .. text:sub(1, 18))
print("конец " .. text:sub(-18))
