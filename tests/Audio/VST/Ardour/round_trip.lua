-- The round trip of the product through a headless Ardour session: one stereo track per factory
-- program (the band tones, then the plug-in, the program picked with load_preset and one band set),
-- the session saved, closed and opened again, and one render exported per track, the track soloed.
--   ardour7-lua round_trip.lua <work folder> <band id> <band value> <program name> ...
-- Prints "step <what>: <step> done" after every step, so that whoever runs it can tell which one
-- does not end. Track k renders into <work folder>/renders/program<k>.
local UID = "FFF27E89183F412685ED730F73885EF7"
local FloatWavPreset = "6f0c7d1e-5a2b-4c3d-9e8f-7a6b5c4d3e2f"
local work, band, value = arg[1], tonumber(arg[2]), tonumber(arg[3])
local rate, seconds = 48000, 1.5
local folder, name = work .. "/session", "round-trip"

local function step(what, name)
	print("step " .. what .. ": " .. name .. " done")
	io.stdout:flush()
end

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
for i = 4, #arg do
	local program = arg[i]
	local track = Session:new_audio_track(2, 2, nil, 1, "program" .. (i - 4), ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	local tones = ARDOUR.LuaAPI.new_luaproc(Session, "Zek Band Tones")
	assert(not tones:isnil(), "no band tones")
	track:add_processor_by_index(tones, 0, nil, true)
	local proc = ARDOUR.LuaAPI.new_plugin(Session, UID, ARDOUR.PluginType.VST3, "")
	assert(not proc:isnil(), "no plug-in")
	track:add_processor_by_index(proc, 1, nil, true)
	step(program, "track")
	local plugin = proc:to_insert():plugin(0)
	local preset = plugin:preset_by_label(program)
	assert(preset, "no preset " .. program)
	assert(plugin:load_preset(preset), "load_preset failed")
	step(program, "load_preset")
	ARDOUR.LuaAPI.set_processor_param(proc, band, value)
	step(program, "band")
end
Session:save_state("", false, false, false, false, false)
step("session", "save")
close_session()
step("session", "close")
assert(load_session(folder, name), "the session did not open again")
step("session", "reopen")
-- Solo takes effect in a later cycle of the engine: an export must not begin before it.
local function solo(track, on)
	local control = track:solo_control()
	control:set_value(on and 1 or 0, PBD.GroupControlDisposition.NoGroup)
	while control:self_soloed() ~= on do
		ARDOUR.LuaAPI.usleep(5000)
	end
end

for i = 4, #arg do
	local track = Session:route_by_name("program" .. (i - 4))
	assert(not track:isnil(), "no track of " .. arg[i])
	solo(track, true)
	local export = Session:simple_export()
	assert(export:set_preset(FloatWavPreset), "no export preset")
	export:set_name("render")
	export:set_folder(work .. "/renders/program" .. (i - 4))
	export:set_range(0, seconds * rate)
	assert(export:check_outputs(), "no export outputs")
	assert(export:run_export(), "the export failed")
	solo(track, false)
	step(arg[i], "export")
end
close_session()
step("session", "close")
