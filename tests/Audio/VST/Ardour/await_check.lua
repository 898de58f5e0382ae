-- The round trip's wait for values, on values given instead of a session's:
--   ardour7-lua await_check.lua <seconds> <reads> <want> <held>
-- <want> and <held>: values from id 0 on, separated by commas; a value of <want> may be a choice of
-- values separated by "|". The values read are <held>'s until <reads> reads of all have passed, then
-- <want>'s, a choice's first (never, with "never"). The clock moves only by the wait's sleeps.
-- Prints what the wait says, then "held after <n> ms" or "failed after <n> ms: <why>".
local values = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "values.lua")
local seconds, reads = tonumber(arg[1]), tonumber(arg[2]) or math.huge

local function list(text)
	local out = {}
	for v in text:gmatch("[^,]+") do
		local choice = {}
		for c in v:gmatch("[^|]+") do
			choice[#choice + 1] = tonumber(c)
		end
		out[#out + 1] = #choice > 1 and choice or choice[1]
	end
	return out
end
local want, held = list(arg[3]), list(arg[4])

local read_count, slept = 0, 0
local function read(id)
	if id == 0 then read_count = read_count + 1 end
	if read_count > reads then
		local w = want[id + 1]
		return type(w) == "table" and w[1] or w
	end
	return held[id + 1]
end

local ok, why = pcall(values.await, read, want, "Lo-Fi", seconds,
	function() return slept / 1000 end,
	function(milliseconds) slept = slept + milliseconds end,
	print)
if ok then
	print(string.format("held after %d ms", slept))
else
	print(string.format("failed after %d ms: %s", slept, why))
end
