-- The round trip of the product through a headless Ardour session.
--   ardour7-lua round_trip.lua <work folder> <band id> <band value> <seconds> <lane band id>
--       <lane value> <program name> ...
-- One stereo track per factory program (the band tones, then the plug-in, the program picked with
-- load_preset and one band set), and one track "sequence" on which every program is loaded in turn
-- with Ardour's values read at once (the first program last), then a user preset saved with the band set, the band changed
-- and the preset loaded back; then "Presence" and "Lo-Fi" each loaded, the user preset over it and
-- the program again; then a band set on "Presence" and "Lo-Fi" loaded, Ardour's values read at
-- once; then 1EQ14 set and, in the same cycle, a program or the user preset loaded; and the user
-- preset last; before it a band set to its end, "Default" chosen, the same end set again 300 ms
-- later and read at once. One more track, "lane", plays a lane of automation of the band across a
-- program change. After each load on "sequence" the script waits until Ardour holds
-- the values <work folder>/expected.txt gives for it, and exports a render; a wait that takes longer
-- than <seconds> fails, naming every value still wrong. Then the session is
-- saved, closed and opened again, and a render exported for each program's track and for
-- "sequence", the track soloed.
-- Prints "step <what>: <step> done" after every step, so that whoever runs it can tell which one
-- does not end. Track k renders into <work folder>/renders/program<k>, the loads on "sequence" into
-- renders/sequence<k> (renders/sequence-user for the user preset, renders/again-<program> for a
-- program loaded again after the user preset, renders/edited-Lo-Fi for "Lo-Fi" after the band set on
-- "Presence", renders/edit-and-load<k> for the loads right after an edit, renders/end-after-Default
-- for the band set again after "Default") and "sequence" after
-- reopening into renders/sequence-reopened; the track "lane" renders into renders/lane-Presence and
-- renders/lane-Lo-Fi.
local values = dofile(debug.getinfo(1, "S").source:match("^@(.*/)") .. "values.lua")
local UID = "FFF27E89183F412685ED730F73885EF7"
local FloatWavPreset = "6f0c7d1e-5a2b-4c3d-9e8f-7a6b5c4d3e2f"
local UserPreset = "User One"
local work, band, value, wait_seconds, lane_band, lane_value =
	arg[1], tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6])
local rate, seconds = 48000, 1.5
local folder, name = work .. "/session", "round-trip"
local programs = {}
for i = 7, #arg do
	programs[#programs + 1] = arg[i]
end

local function step(what, name)
	print("step " .. what .. ": " .. name .. " done")
	io.stdout:flush()
end

local expected = values.read_expected(work .. "/expected.txt")

ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(rate)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the audio engine did not start")
step("engine", "start")

assert(create_session(folder, name, rate), "no session")
step("session", "create")

local function add_track(track_name)
	local track = Session:new_audio_track(2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	local tones = ARDOUR.LuaAPI.new_luaproc(Session, "Zek Band Tones")
	assert(not tones:isnil(), "no band tones")
	track:add_processor_by_index(tones, 0, nil, true)
	local proc = ARDOUR.LuaAPI.new_plugin(Session, UID, ARDOUR.PluginType.VST3, "")
	assert(not proc:isnil(), "no plug-in")
	track:add_processor_by_index(proc, 1, nil, true)
	return track, proc
end

-- A change made through a control reaches the plug-in in a later cycle of the engine: what
-- follows it must not come before.
local function await_cycles()
	local from = AudioEngine:processed_samples()
	while AudioEngine:processed_samples() < from + 2 * 256 do
		ARDOUR.LuaAPI.usleep(1000)
	end
end

-- Reads Ardour's value of a parameter of the plug-in, as a look at its controls does.
local function reader(proc)
	return function(id) return ARDOUR.LuaAPI.get_processor_param(proc, id) end
end

local function want(label)
	return assert(expected[label], "no expected values of " .. label)
end

-- Every value Ardour holds for the plug-in that is not label's, in words.
local function wrong_values(proc, label)
	return values.wrong(reader(proc), want(label))
end

-- Waits until Ardour holds the values of label for the plug-in (or those given, named by label); says
-- once what it still waits for, and fails naming every value still wrong when wait_seconds have
-- passed.
local function await_values(proc, label, given)
	values.await(reader(proc), given or want(label), label, wait_seconds,
		function() return ARDOUR.LuaAPI.monotonic_time() / 1e6 end,
		function(milliseconds) ARDOUR.LuaAPI.usleep(milliseconds * 1000) end,
		function(text)
			print(text)
			io.stdout:flush()
		end)
end

-- Solo takes effect in a later cycle of the engine: an export must not begin before it.
local function solo(track, on)
	local control = track:solo_control()
	control:set_value(on and 1 or 0, PBD.GroupControlDisposition.NoGroup)
	while control:self_soloed() ~= on do
		ARDOUR.LuaAPI.usleep(5000)
	end
end

local function export(track, into)
	solo(track, true)
	local export = Session:simple_export()
	assert(export:set_preset(FloatWavPreset), "no export preset")
	export:set_name("render")
	export:set_folder(work .. "/renders/" .. into)
	export:set_range(0, seconds * rate)
	assert(export:check_outputs(), "no export outputs")
	assert(export:run_export(), "the export failed")
	solo(track, false)
end

for i, program in ipairs(programs) do
	local track, proc = add_track("program" .. (i - 1))
	step(program, "track")
	local plugin = proc:to_insert():plugin(0)
	local preset = plugin:preset_by_label(program)
	assert(preset, "no preset " .. program)
	assert(plugin:load_preset(preset), "load_preset failed")
	step(program, "load_preset")
	ARDOUR.LuaAPI.set_processor_param(proc, band, value)
	step(program, "band")
end

-- Every program in turn on one plug-in, its values read right after each load; the first program
-- comes last, so that every load changes values.
local sequence, proc = add_track("sequence")
local plugin = proc:to_insert():plugin(0)
for k = 2, #programs + 1 do
	local i = (k - 1) % #programs + 1
	local program = programs[i]
	assert(plugin:load_preset(assert(plugin:preset_by_label(program), "no preset " .. program)), "load_preset failed")
	wrong_values(proc, program)
	step(program, "sequence load_preset")
	await_values(proc, program)
	step(program, "sequence values")
	export(sequence, "sequence" .. (i - 1))
	step(program, "sequence export")
end
-- A user preset: saved with the band set, the band changed, the preset loaded back.
ARDOUR.LuaAPI.set_processor_param(proc, band, value)
await_cycles()
assert(plugin:save_preset(UserPreset), "save_preset failed")
step(UserPreset, "save_preset")
ARDOUR.LuaAPI.set_processor_param(proc, band, 1 - value)
await_cycles()
assert(plugin:load_preset(assert(plugin:preset_by_label(UserPreset), "no preset " .. UserPreset)), "load_preset failed")
wrong_values(proc, UserPreset)
step(UserPreset, "load_preset")
await_values(proc, UserPreset)
step(UserPreset, "values")
export(sequence, "sequence-user")
step(UserPreset, "export")
-- A program loaded, the user preset over it, then the same program again: the program plays, its
-- values and its sound, as it does when loaded first.
local function load_label(label)
	assert(plugin:load_preset(assert(plugin:preset_by_label(label), "no preset " .. label)), "load_preset failed")
	wrong_values(proc, label)
	step(label, "load_preset")
end
for _, program in ipairs({"Presence", "Lo-Fi"}) do
	load_label(program)
	await_values(proc, program)
	load_label(UserPreset)
	await_values(proc, UserPreset)
	load_label(program)
	await_values(proc, program)
	step(program, "values again")
	export(sequence, "again-" .. program)
	step(program, "export again")
end
-- A band (1EQ7) set through Ardour's control on "Presence", then "Lo-Fi" loaded and Ardour's values
-- read at once, as a script or a control surface may: Ardour comes to hold Lo-Fi's values, the edit
-- gone, and the render plays Lo-Fi. Ardour takes a program's values only from the plug-in's restart,
-- which comes once load_preset has returned, so the read may come before it or after: the sequence
-- is tried until the read comes first, three times at most.
-- The edit stays in "Presence", which the next round loads again.
local function with(values, id, value)
	local copy = {}
	for i, v in ipairs(values) do
		copy[i] = v
	end
	copy[id + 1] = value
	return copy
end
local presence = want("Presence")
for _ = 1, 3 do
	load_label("Presence")
	await_values(proc, "Presence", presence)
	presence = with(want("Presence"), 8, 0.875)
	ARDOUR.LuaAPI.set_processor_param(proc, 8, 0.875)
	await_cycles()
	assert(plugin:load_preset(assert(plugin:preset_by_label("Lo-Fi"), "no preset Lo-Fi")), "load_preset failed")
	local early = #wrong_values(proc, "Lo-Fi") > 0
	step("Lo-Fi", "load_preset after an edit")
	if early then break end
end
await_values(proc, "Lo-Fi")
step("Lo-Fi", "values after an edit")
export(sequence, "edited-Lo-Fi")
step("Lo-Fi", "export after an edit")
-- An edit and a load in the same cycle of the engine, as a script or a control surface makes them:
-- 1EQ14 set to 0.25 on "Presence", then a program or the user preset loaded at once. Which of the two
-- Ardour meant the plug-in cannot tell, but Ardour must come to show what plays: once it holds the
-- loaded values, 1EQ14 the loaded one or the edit's, a render is exported, and the values Ardour
-- holds after it go to <work folder>/shown.txt, a line per load as in expected.txt.
local Edited, EditValue = 15, 0.25
local shown = assert(io.open(work .. "/shown.txt", "w"))
for k, label in ipairs({"Brighter and Bassy", UserPreset}) do
	load_label("Presence")
	-- "Presence" keeps what played in it as it was left: 1EQ7's edit, and 1EQ14's, unless the load
	-- went first.
	await_values(proc, "Presence", k == 1 and presence or with(presence, Edited, {presence[Edited + 1], EditValue}))
	ARDOUR.LuaAPI.set_processor_param(proc, Edited, EditValue)
	assert(plugin:load_preset(assert(plugin:preset_by_label(label), "no preset " .. label)), "load_preset failed")
	step(label, "load_preset at once after an edit")
	local either = {}
	for i, v in ipairs(want(label)) do
		either[i] = v
	end
	either[Edited + 1] = {either[Edited + 1], EditValue}
	await_values(proc, label .. " or the edit", either)
	export(sequence, "edit-and-load" .. k)
	step(label, "export after an edit and a load")
	local held = {}
	for id = 0, #either - 1 do
		held[#held + 1] = string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(proc, id))
	end
	shown:write(label .. "\t" .. table.concat(held, " ") .. "\n")
end
shown:close()

-- A lane of automation in Play across a program change: <lane band> flat at <lane value>, its value
-- in "Presence", on a track of its own on "Presence", rendered; then "Lo-Fi" loaded, the lane still in
-- Play, and rendered again: the lane's value, which the program held before, plays on.
local lane, lane_proc = add_track("lane")
local lane_plugin = lane_proc:to_insert():plugin(0)
assert(lane_plugin:load_preset(assert(lane_plugin:preset_by_label("Presence"), "no preset Presence")),
	"load_preset failed")
await_values(lane_proc, "Presence")
local automation, points = ARDOUR.LuaAPI.plugin_automation(lane_proc, lane_band)
assert(not automation:isnil(), "no automation of the band")
points:add(Temporal.timepos_t(0), lane_value, false, true)
points:add(Temporal.timepos_t(seconds * rate), lane_value, false, true)
lane_proc:to_insert():to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, lane_band), false)
	:set_automation_state(ARDOUR.AutoState.Play)
step("lane", "Play")
export(lane, "lane-Presence")
step("lane", "export on Presence")
assert(lane_plugin:load_preset(assert(lane_plugin:preset_by_label("Lo-Fi"), "no preset Lo-Fi")), "load_preset failed")
step("lane", "Lo-Fi")
export(lane, "lane-Lo-Fi")
step("lane", "export on Lo-Fi")

-- A band set to its end through Ardour's control, "Default" chosen a second later (it holds the
-- band as changed before the user preset went over it) and the band set
-- to the same end 300 ms after the program, with no read between, as a script or a control surface
-- makes them, then read at once, as a script that looks at what Ardour shows: the read brings
-- Ardour's copy to the controller before the block with its copy in process data, and the second
-- edit plays all the same.
local EndBand = 9
ARDOUR.LuaAPI.set_processor_param(proc, EndBand, 1)
ARDOUR.LuaAPI.usleep(1000000)
assert(plugin:load_preset(assert(plugin:preset_by_label("Default"), "no preset Default")), "load_preset failed")
ARDOUR.LuaAPI.usleep(300000)
ARDOUR.LuaAPI.set_processor_param(proc, EndBand, 1)
local shown = ARDOUR.LuaAPI.get_processor_param(proc, EndBand)
await_cycles()
step("Default", string.format("the band at its end again after the program (Ardour shows %g)", shown))
export(sequence, "end-after-Default")
step("Default", "export of the band at its end after the program")

-- The session keeps the user preset.
load_label(UserPreset)
await_values(proc, UserPreset)

Session:save_state("", false, false, false, false, false)
step("session", "save")
close_session()
step("session", "close")
assert(load_session(folder, name), "the session did not open again")
step("session", "reopen")

for i, program in ipairs(programs) do
	local track = Session:route_by_name("program" .. (i - 1))
	assert(not track:isnil(), "no track of " .. program)
	export(track, "program" .. (i - 1))
	step(program, "export")
end
sequence = Session:route_by_name("sequence")
assert(not sequence:isnil(), "no track sequence")
export(sequence, "sequence-reopened")
step("sequence", "export")
close_session()
step("session", "close")
