-- The same algorithm as send_workload.bsl, in Lua 5.4 (UTF-8 aware where the
-- BSL counts characters).
local count = 100000
local template = "Уважаемый %f% %i% %o%, ваш заказ готов"

local function trim(s) return s:match("^%s*(.-)%s*$") end
-- plain (not pattern) replacement through gsub, as idiomatic Lua does it
local function replace(s, from, to)
  local pattern = from:gsub("[%^%$%(%)%%%.%[%]%*%+%-%?]", "%%%0")
  return (s:gsub(pattern, (to:gsub("%%", "%%%%"))))
end

local rows = {}
local request = {}
for n = 1, count do
  local fio = "  Иванов" .. n .. " Иван Иванович  "
  fio = trim(replace(fio, "\n", " "))
  local p = fio:find(" ", 1, true) or 0
  local last = trim(fio:sub(1, p))
  fio = fio:sub(p + 1)
  p = fio:find(" ", 1, true) or 0
  local first = trim(fio:sub(1, p))
  local middle = trim(fio:sub(p + 1))
  local text = replace(template, "%f%", last)
  text = replace(text, "%i%", first)
  text = replace(text, "%o%", middle)
  local number = "+7" .. string.format("%d", 9000000000 + n)

  local row = {number = number, text = text, length = utf8.len(text)}
  rows[#rows + 1] = row

  request[#request + 1] = '<to number="' .. number .. '">' .. text .. "</to>\n"
end
local all = table.concat(request)

local total = 0
for _, r in ipairs(rows) do total = total + r.length end
local lines = select(2, all:gsub("\n", "\n")) + 1
print(#rows)
print(lines)
print(total)
