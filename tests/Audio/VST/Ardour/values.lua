-- The values a host holds for the plug-in against those it should hold, and the wait for them. Plain
-- Lua: the host is reached only through the functions given, so that a test can give its own.
local values = {}

-- expected.txt: a line per label (a program, a user preset), the label, a tab, then the normalised
-- value of every parameter from id 0 on.
function values.read_expected(path)
	local expected = {}
	for line in io.lines(path) do
		local label, list = line:match("^([^\t]+)\t(.*)$")
		local want = {}
		for v in list:gmatch("%S+") do
			want[#want + 1] = tonumber(v)
		end
		expected[label] = want
	end
	return expected
end

-- Every value read(id) gives that is not want's (a list from id 0 on, where an entry may be a list
-- of the values allowed), in words, as "parameter 8: expected 0.500000, got 0.875000" ("expected
-- 0.500000 or 0.250000"); an empty list when all are want's.
function values.wrong(read, want)
	local wrong = {}
	for id = 0, #want - 1 do
		local got = read(id)
		local allowed = type(want[id + 1]) == "table" and want[id + 1] or {want[id + 1]}
		local held, words = false, {}
		for _, v in ipairs(allowed) do
			held = held or math.abs(got - v) <= 1e-5
			words[#words + 1] = string.format("%.6f", v)
		end
		if not held then
			wrong[#wrong + 1] = string.format("parameter %d: expected %s, got %.6f", id, table.concat(words, " or "), got)
		end
	end
	return wrong
end

-- Waits until read gives want's values, reading them every 2 ms (sleep(milliseconds)). Says once,
-- through say, what it still waits for; when seconds have passed by clock() (in seconds), fails
-- naming every value still wrong.
function values.await(read, want, label, seconds, clock, sleep, say)
	local from = clock()
	local told = false
	while true do
		local wrong = values.wrong(read, want)
		if #wrong == 0 then return end
		if clock() - from >= seconds then
			error(string.format("Ardour did not come to hold the values of %s within %g s: %s", label, seconds,
				table.concat(wrong, "; ")), 0)
		end
		if not told then
			say("waiting for Ardour's values of " .. label .. ": " .. table.concat(wrong, "; "))
			told = true
		end
		sleep(2)
	end
end

return values
