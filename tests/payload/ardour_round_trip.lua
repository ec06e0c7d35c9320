-- A musician's round trip through Ardour, headless on its dummy back end, whose inputs play a
-- sine at -18 dBFS: a mono track with the demo plug-in; the plug-in switched off, its Gain set
-- to -30 dB, the session saved; the session reopened, the plug-in switched on, the level
-- measured; then a preset stored at -12 dB, the gain moved, the preset loaded, the level
-- measured again. Prints "value ..." and "level <label> <dBFS>" lines for the test to read.
--
-- Environment: QM_SESSION_DIR (a fresh folder), QM_PLUGIN_TYPE (LV2 or VST3), QM_PLUGIN_ID
-- (the LV2 URI or the VST3 name). With QM_DISCOVER_ONLY set it only creates and closes a
-- session: Ardour then lists a VST3 bundle that is new to it, for its scanner to describe.

local folder = assert (os.getenv ("QM_SESSION_DIR"))
local name = "roundtrip"

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend:set_device_name ("Sine Wave") == 0)

local session = assert (create_session (folder, name, 48000))

if os.getenv ("QM_DISCOVER_ONLY") then
	close_session ()
	quit ()
end

local pluginType = assert (ARDOUR.PluginType[os.getenv ("QM_PLUGIN_TYPE")])
local pluginId = assert (os.getenv ("QM_PLUGIN_ID"))

-- The peak since the last reset, over half a second of the engine running.
local function measure (track, label)
	ARDOUR.LuaAPI.usleep (200000)
	track:peak_meter ():reset_max ()
	ARDOUR.LuaAPI.usleep (500000)
	print (string.format ("level %s %.2f", label, track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterMaxPeak)))
end

local track = session:new_audio_track (1, 1, nil, 1, "qm", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local processor = ARDOUR.LuaAPI.new_plugin (session, pluginId, pluginType, "")
assert (not processor:isnil (), "the plug-in is not found")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0)
measure (track, "unity")

processor:deactivate ()
assert (ARDOUR.LuaAPI.set_processor_param (processor, 0, -30))
assert (session:save_state ("", false, false, false, false, false) == 0)
close_session ()

session = assert (load_session (folder, name))
track = session:route_by_name ("qm"):to_track ()
processor = track:nth_plugin (0)
print (string.format ("value reopened %.2f", ARDOUR.LuaAPI.get_processor_param (processor, 0, true)))
processor:activate ()
measure (track, "reopened")

local plugin = processor:to_insert ():plugin (0)
assert (ARDOUR.LuaAPI.set_processor_param (processor, 0, -12))
measure (track, "stored")
plugin:save_preset ("qm round trip")
assert (ARDOUR.LuaAPI.set_processor_param (processor, 0, 0))
measure (track, "moved")
assert (plugin:load_preset (plugin:preset_by_label ("qm round trip")))
measure (track, "preset")

close_session ()
quit ()
