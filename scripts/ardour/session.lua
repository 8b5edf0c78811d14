-- SPDX-License-Identifier: GPL-3.0-or-later
-- TORKA in Ardour, headless (ardour7-lua, the dummy backend). One session, five tracks
-- that record the same two inputs: one without a plug-in, one each with the LV2 and the
-- VST3 at their defaults, and one each with the LV2 and the VST3 bypassed by Ardour
-- (which uses the plug-in's own bypass: LV2 lv2:enabled, VST3 the bypass parameter).
--
--   ardour7-lua session.lua create DIR NAME LV2_URI VST3_NAME
--   ardour7-lua session.lua record DIR NAME SECONDS
--   ardour7-lua session.lua only   DIR NAME TRACK      (mutes every other track; all monitor disk)

local mode, dir, name = arg[1], arg[2], arg[3]

local function startEngine (device)
  local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
  backend:set_device_name (device)
  backend:set_sample_rate (48000)
  backend:set_buffer_size (256)
  assert (AudioEngine:start (false) == 0, "the audio engine did not start")
end

local function save ()
  Session:save_state ("", false, false, false, false, false)
  close_session ()
end

if mode == "create" then
  local lv2uri, vst3name = arg[4], arg[5]
  startEngine ("Pink Noise")
  Session = create_session (dir, name, 48000)
  assert (Session, "no session")

  local function track (trackName)
    local t = Session:new_audio_track (2, 2, nil, 1, trackName, -1, ARDOUR.TrackMode.Normal, true):front ()
    for c = 0, 1 do
      local port = t:input ():audio (c)
      port:disconnect_all ()
      port:connect ("system:capture_" .. (c + 1))
    end
    return t
  end

  local function insert (t, kind, id)
    local p = ARDOUR.LuaAPI.new_plugin (Session, id, kind, "")
    assert (not p:isnil (), "Ardour does not find " .. id)
    assert (t:add_processor_by_index (p, 0, nil, true), "cannot insert " .. id)
    return p
  end

  track ("dry")
  insert (track ("lv2"), ARDOUR.PluginType.LV2, lv2uri)
  insert (track ("vst3"), ARDOUR.PluginType.VST3, vst3name)
  insert (track ("lv2_bypassed"), ARDOUR.PluginType.LV2, lv2uri):deactivate ()
  insert (track ("vst3_bypassed"), ARDOUR.PluginType.VST3, vst3name):deactivate ()
  for t in Session:get_tracks ():iter () do
    print (t:name (), "latency", t:signal_latency ())
  end
  save ()

elseif mode == "record" then
  startEngine ("Pink Noise")
  Session = load_session (dir, name)
  assert (Session, "cannot load the session")
  for t in Session:get_tracks ():iter () do
    t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
  end
  Session:maybe_enable_record (false)
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (tonumber (arg[4]) * 1000000)
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep (500000)
  for t in Session:get_tracks ():iter () do
    t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
  end
  save ()

elseif mode == "only" then
  local only = arg[4]
  startEngine ("Silence")
  Session = load_session (dir, name)
  assert (Session, "cannot load the session")
  for t in Session:get_tracks ():iter () do
    Session:set_control (t:mute_control (), t:name () == only and 0 or 1, PBD.GroupControlDisposition.NoGroup)
    -- Played from disk only: while the exporter loads the session, the plug-ins hear
    -- silence, not the backend's input, and every export starts them from the same state.
    t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
  end
  ARDOUR.LuaAPI.usleep (300000) -- the mutes apply in the process thread
  for t in Session:get_tracks ():iter () do
    assert ((t:mute_control ():get_value () == 0) == (t:name () == only), "mute did not apply to " .. t:name ())
    assert (t:monitoring_control ():get_value () == ARDOUR.MonitorChoice.MonitorDisk, "disk monitoring did not apply to " .. t:name ())
  end
  save ()

else
  error ("mode must be create, record or only")
end
