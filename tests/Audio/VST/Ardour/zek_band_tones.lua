ardour {
	["type"]    = "dsp",
	name        = "Zek Band Tones",
	category    = "Instrument",
	license     = "MIT",
	author      = "Zekoran",
	description = [[One sine at each band centre of the equaliser (20 Hz to 20 kHz, 16 bands), each
at an amplitude of 0.03, on every output: the signal the Ardour round trip measures the plug-in by.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
-- Each band's sine turns by a rotation per sample (cheaper in Lua than a sine call), starting at
-- phase 0 with the first sample.
local cosine, sine, x, y = {}, {}, {}, {}

function dsp_init (r)
	rate = r
	for k = 1, 16 do
		local w = 2 * math.pi * 20 * 1000 ^ ((k - 1) / 15) / rate
		cosine[k], sine[k], x[k], y[k] = math.cos(w), math.sin(w), 1, 0
	end
end

function dsp_run (ins, outs, n_samples)
	local a = {}
	for s = 1, n_samples do
		local v = 0
		for k = 1, 16 do
			local c, sn = x[k], y[k]
			v = v + sn
			x[k], y[k] = c * cosine[k] - sn * sine[k], sn * cosine[k] + c * sine[k]
		end
		a[s] = 0.03 * v
	end
	for c = 1, #outs do outs[c]:set_table(a, n_samples) end
end
