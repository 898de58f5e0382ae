-- A session for checking by hand, in Ardour's GUI, that the editor's undo leaves other bands' lanes
-- alone (docs/development.md, "Lanes through an undo, by hand"); no test runs it.
--   ardour7-lua latch_lanes.lua <session folder> <session name> [Latch|Touch]
-- One stereo track with the plug-in; lanes of 1EQ4, 1EQ8 and 1EQ12 (parameters 5, 9 and 13) at
-- +6 dB (0.75) with a -6 dB (0.25) section from 8 to 24 s, each in Latch (or Touch).
local UID = "FFF27E89183F412685ED730F73885EF7"
local folder, name, rate = arg[1], arg[2], 48000
ARDOUR.config():set_hide_dummy_backend(false)
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(rate)
backend:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the audio engine did not start")
assert(create_session(folder, name, rate), "no session")
local track = Session:new_audio_track(2, 2, nil, 1, "eq", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, UID, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "no plug-in (run ardour-vst3-scanner -f on the bundle first)")
track:add_processor_by_index(proc, 0, nil, true)
local mode = arg[3] == "Touch" and ARDOUR.AutoState.Touch or ARDOUR.AutoState.Latch
-- The steps are 0.05 s wide: a point one sample before another falls on the same tick of the
-- lane's musical time and is lost.
local points = {{0, 0.75}, {7.95, 0.75}, {8, 0.25}, {23.95, 0.25}, {24, 0.75}, {60, 0.75}}
for _, id in ipairs({5, 9, 13}) do
	local automation, list = ARDOUR.LuaAPI.plugin_automation(proc, id)
	assert(not automation:isnil(), "no automation of parameter " .. id)
	for _, p in ipairs(points) do
		list:add(Temporal.timepos_t(math.floor(p[1] * rate)), p[2], false, false)
	end
	proc:to_insert():to_automatable()
		:automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, id), false)
		:set_automation_state(mode)
end
Session:save_state("", false, false, false, false, false)
close_session()
