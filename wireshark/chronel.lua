-- SPDX-License-Identifier: MIT
-- Wireshark dissector for the Chronel device protocol (UDP port 23, or the
-- port of the preference "chronel.port", or any port by Decode As).
--
-- A frame is '$', a one-byte code, a payload whose length the code fixes,
-- '*', two upper-case hex digits of the XOR of code and payload, CR LF. The
-- tool sends command frames; a device answers with a reply of the same code
-- (or, for a change that waits for a restart, the acknowledgement 0x04).
--
-- Load it by hand with   tshark -X lua_script:chronel.lua ...   (or wireshark);
-- the chronel package installs it into Wireshark's global Lua plugin folder.
-- Traffic on another port:   tshark -o chronel.port:2323 ...
-- or   tshark -d udp.port==2323,chronel ...   (Decode As in Wireshark).
--
-- On its port a datagram counts when its first byte is '$', or when it
-- carries the rest of a frame its sender left unfinished in an earlier
-- datagram to the same receiver; anything else there stays plain UDP. Each
-- datagram may hold several frames; a frame may be split over several
-- datagrams, and is then decoded in the datagram that completes it. An
-- unfinished frame is kept up to the longest run a device reads: past it,
-- the frame is abandoned, as a device drops it.

-- BEGIN CODE TABLE (written by chronel-wireshark-codes from the program's constants)
-- code = {name, text, command = payload length, command_kind, reply = payload length, reply_kind}
local CODES = {
  [0x00] = {name = "CMD_SET_IP_MODE", text = "set mode", command = 1, command_kind = "mode", reply = 1, reply_kind = "status"},
  [0x01] = {name = "CMD_SET_IP", text = "set address", command = 4, command_kind = "ip", reply = 1, reply_kind = "status"},
  [0x02] = {name = "CMD_SET_MASK", text = "set mask", command = 4, command_kind = "mask", reply = 1, reply_kind = "status"},
  [0x03] = {name = "CMD_SET_GATEWAY", text = "set gateway", command = 4, command_kind = "gateway", reply = 1, reply_kind = "status"},
  [0x04] = {name = "CMD_SET_RESTART_REQUIRED", text = "takes effect after restart", reply = 1, reply_kind = "status"},
  [0x05] = {name = "ACK_0x05", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x06] = {name = "ACK_0x06", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x07] = {name = "ACK_0x07", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x08] = {name = "ACK_0x08", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x09] = {name = "ACK_0x09", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x0A] = {name = "ACK_0x0A", text = "acknowledgement", reply = 1, reply_kind = "status"},
  [0x10] = {name = "CMD_QUERY_IP_MODE", text = "query mode", command = 0, command_kind = "none", reply = 1, reply_kind = "mode"},
  [0x11] = {name = "CMD_QUERY_IP", text = "query address", command = 0, command_kind = "none", reply = 4, reply_kind = "ip"},
  [0x12] = {name = "CMD_QUERY_MASK", text = "query mask", command = 0, command_kind = "none", reply = 4, reply_kind = "mask"},
  [0x13] = {name = "CMD_QUERY_GATEWAY", text = "query gateway", command = 0, command_kind = "none", reply = 4, reply_kind = "gateway"},
  [0x14] = {name = "CMD_QUERY_MAC", text = "query MAC", command = 0, command_kind = "none", reply = 6, reply_kind = "mac"},
  [0x16] = {name = "CMD_QUERY_FINAL", text = "final query", command = 0, command_kind = "none", reply = 0, reply_kind = "none"},
  [0x1B] = {name = "CMD_SEARCH", text = "search", command = 0, command_kind = "none", reply = 4, reply_kind = "device"},
  [0x55] = {name = "CMD_FACTORY_RESET", text = "factory reset", command = 23, command_kind = "reset", reply = 1, reply_kind = "status"},
}
-- the settings, in the order devices are asked: {column (field name), kind, label}
local SETTINGS = {
  {column = "mode", kind = "mode", label = "Address mode"},
  {column = "ip", kind = "address", label = "IP address"},
  {column = "mask", kind = "address", label = "Subnet mask"},
  {column = "gateway", kind = "address", label = "Gateway"},
  {column = "mac", kind = "mac", label = "MAC address"},
}
local STATUS = {[0] = "success", [1] = "failure"}
local RESTART_REQUIRED_CODE = 0x04
local RESTART_REQUIRED_TEXT = "takes effect after restart"
local MODES = {[0] = "static", [1] = "dhcp"}
local RESET_PAYLOAD = "02030405060708090a0b0c0d0e0f101112131415161718"
local FRAME_OVERHEAD = 7
local START, END_OF_DATA, CR, LF = 0x24, 0x2A, 0x0D, 0x0A
local PORT = 23
local LONGEST_RUN = 512
local VERSION = "2.2.0"
-- END CODE TABLE

if set_plugin_info then
  set_plugin_info({
    version = VERSION,
    description = "Dissector of the Chronel device protocol",
    author = "The Chronel developers",
  })
end

local chronel = Proto("chronel", "Chronel device protocol")
chronel.prefs.port = Pref.uint("UDP port", PORT,
  "The devices' UDP port (chronelctl --port, chronel-device --port); any other by Decode As")

local code_names = {}
for code, entry in pairs(CODES) do code_names[code] = entry.name end

local fields = {
  direction = ProtoField.string("chronel.direction", "Direction"),
  code = ProtoField.uint8("chronel.code", "Code", base.HEX, code_names),
  name = ProtoField.string("chronel.name", "Name"),
  payload = ProtoField.bytes("chronel.payload", "Payload"),
  device = ProtoField.ipv4("chronel.device", "Answering device's address"),
  status = ProtoField.uint8("chronel.status", "Status", base.DEC),
  ack = ProtoField.string("chronel.ack", "Acknowledgement"),
  reset = ProtoField.bytes("chronel.reset_payload", "Factory-reset payload"),
  reset_good = ProtoField.bool("chronel.reset_payload_good", "Factory-reset payload as expected"),
  checksum = ProtoField.uint8("chronel.checksum", "Checksum", base.HEX),
  checksum_calculated = ProtoField.uint8("chronel.checksum_calculated", "Calculated checksum", base.HEX),
  checksum_good = ProtoField.bool("chronel.checksum_good", "Checksum matches"),
  frames = ProtoField.uint8("chronel.frames", "Frames completed in this datagram", base.DEC),
  split_datagrams = ProtoField.uint8("chronel.split_datagrams", "Datagrams the frame was split over", base.DEC),
  split_from = ProtoField.framenum("chronel.split_from", "Frame begins in"),
  continued_in = ProtoField.framenum("chronel.continued_in", "Frame continues in"),
  unfinished = ProtoField.bytes("chronel.unfinished", "Unfinished frame"),
  stray = ProtoField.bytes("chronel.stray", "Bytes outside any frame"),
}
-- One field per setting of the generated table, named after its column.
local setting_field = {
  address = function(abbr, label) return ProtoField.ipv4(abbr, label) end,
  mac = function(abbr, label) return ProtoField.ether(abbr, label) end,
  mode = function(abbr, label) return ProtoField.uint8(abbr, label, base.DEC, MODES) end,
}
for _, setting in ipairs(SETTINGS) do
  fields[setting.column] = setting_field[setting.kind]("chronel." .. setting.column, setting.label)
end
local field_list = {}
for _, field in pairs(fields) do field_list[#field_list + 1] = field end
chronel.fields = field_list

local experts = {
  checksum_bad = ProtoExpert.new("chronel.checksum_bad", "Checksum does not match the frame",
                                 expert.group.CHECKSUM, expert.severity.WARN),
  split = ProtoExpert.new("chronel.split", "Frame split over several datagrams",
                          expert.group.REASSEMBLE, expert.severity.NOTE),
  several = ProtoExpert.new("chronel.several", "Several frames in one datagram",
                            expert.group.SEQUENCE, expert.severity.NOTE),
  unfinished = ProtoExpert.new("chronel.unfinished_frame", "Frame continues in a later datagram",
                               expert.group.REASSEMBLE, expert.severity.NOTE),
  abandoned = ProtoExpert.new("chronel.abandoned_frame", "The rest of the frame never came",
                              expert.group.REASSEMBLE, expert.severity.WARN),
  length = ProtoExpert.new("chronel.bad_length", "Payload length does not fit the code",
                           expert.group.MALFORMED, expert.severity.WARN),
  stray = ProtoExpert.new("chronel.stray_bytes", "Bytes outside any frame",
                          expert.group.PROTOCOL, expert.severity.NOTE),
}
chronel.experts = { experts.checksum_bad, experts.split, experts.several, experts.unfinished, experts.abandoned,
                    experts.length, experts.stray }

-- State built on the first pass over the capture, in capture order:
--   results[n]  what datagram n holds (its frames, reassembled or not)
--   pending[k]  unfinished bytes a sender left for a receiver (k = "from>to")
--   asked[k]    per code, who sent a command still unanswered between two
--               endpoints (k = the pair, unordered)
local results, pending, asked = {}, {}, {}

function chronel.init()
  results, pending, asked = {}, {}, {}
end

local function endpoint(address, port) return tostring(address) .. ":" .. port end

-- The length of the frame that starts at `at` in `bytes`: by the lengths its
-- code fixes (so a payload holding CR LF is not cut short), else up to the
-- first CR LF. Gives nil when the frame is not complete yet; the second
-- value says whether the frame has a length its code fixes.
local function frame_length(bytes, at)
  local available = #bytes - at + 1
  if available < 2 then return nil end
  local entry = CODES[bytes:byte(at + 1)]
  local longest = 0
  if entry then
    for _, n in ipairs({ entry.command or -1, entry.reply or -1 }) do
      local total = n + FRAME_OVERHEAD
      if n >= 0 and available >= total and bytes:byte(at + total - 2) == CR and bytes:byte(at + total - 1) == LF
          and bytes:byte(at + 2 + n) == END_OF_DATA then
        return total, true
      end
      longest = math.max(longest, total)
    end
    if available < longest then return nil end
  end
  local crlf = bytes:find("\r\n", at + 2, true)
  if not crlf then return nil end
  return crlf + 2 - at, false
end

-- Whether the bytes a sender left unfinished end in `datagram`: not when the
-- datagram begins a frame of its own and the two together make no frame of
-- a length its code fixes (the rest of the unfinished one was lost).
local function continues(prefix, datagram)
  if datagram:byte(1) ~= START then return true end
  local _, together = frame_length(prefix .. datagram, 1)
  if together then return true end
  local _, alone = frame_length(datagram, 1)
  return not alone
end

-- Command, reply or unknown: by the payload length where only one side
-- uses it; where both do (set mode and its acknowledgement, the final query
-- and its reply), a frame that answers the other side's unanswered command
-- of the same code is the reply. Other exchanges may come between the two:
-- a client need not wait for one reply before it asks something else.
local function direction_of(code, payload_length, sender, pair)
  local entry = CODES[code]
  local command = entry and entry.command == payload_length
  local reply = entry and entry.reply == payload_length
  if command and reply then
    asked[pair] = asked[pair] or {}
    local asker = asked[pair][code]
    if asker and asker ~= sender then
      asked[pair][code] = nil
      return "reply"
    end
    asked[pair][code] = sender
    return "command"
  end
  if command then return "command" end
  if reply then return "reply" end
  return "unknown"
end

-- Marks the datagrams that held an unfinished frame: datagram `by` ended it.
local function abandon(datagrams, by, why)
  for _, n in ipairs(datagrams) do
    if results[n] then results[n].abandoned = { by = by, why = why } end
  end
end

-- First pass: splits the datagram's bytes (after what its sender left
-- unfinished) into frames and records the result for every later pass.
local function analyse(tvb, pinfo)
  local from = endpoint(pinfo.src, pinfo.src_port)
  local to = endpoint(pinfo.dst, pinfo.dst_port)
  local flow = from .. ">" .. to
  local pair = from < to and (from .. "|" .. to) or (to .. "|" .. from)
  local carried = pending[flow]
  pending[flow] = nil
  if carried and not continues(carried.bytes, tvb:raw()) then
    abandon(carried.datagrams, pinfo.number, "begins a frame of its own")
    carried = nil
  end
  local prefix = carried and carried.bytes or ""
  local bytes = prefix .. tvb:raw()
  local result = { frames = {}, stray = {}, offset = #prefix }
  local at = 1
  while at <= #bytes do
    local start = bytes:find("$", at, true)
    if not start then
      result.stray[#result.stray + 1] = { first = at, last = #bytes }
      break
    end
    if start > at then result.stray[#result.stray + 1] = { first = at, last = start - 1 } end
    local length = frame_length(bytes, start)
    if not length then
      local held = carried and start == 1 and carried.datagrams or {}
      result.unfinished = { first = start }
      if #bytes - start + 1 > LONGEST_RUN then
        -- No frame is that long: kept any longer, it would grow without end.
        abandon(held, pinfo.number, "runs it past " .. LONGEST_RUN .. " bytes")
        result.unfinished.overrun = true
        break
      end
      local unfinished = { bytes = bytes:sub(start), datagrams = { table.unpack(held) } }
      unfinished.datagrams[#unfinished.datagrams + 1] = pinfo.number
      pending[flow] = unfinished
      break
    end
    local frame = { first = start, length = length, text = bytes:sub(start, start + length - 1) }
    if carried and start <= #prefix then
      frame.split_from = carried.datagrams[1]
      frame.datagrams = #carried.datagrams + 1
      for _, n in ipairs(carried.datagrams) do
        if results[n] then results[n].continued_in = pinfo.number end
      end
    end
    local code = bytes:byte(start + 1)
    frame.direction = direction_of(code, length - FRAME_OVERHEAD, from, pair)
    result.frames[#result.frames + 1] = frame
    at = start + length
  end
  return result
end

local function hex_value(byte)
  if byte >= 0x30 and byte <= 0x39 then return byte - 0x30 end
  if byte >= 0x41 and byte <= 0x46 then return byte - 0x41 + 10 end
  if byte >= 0x61 and byte <= 0x66 then return byte - 0x61 + 10 end
  return nil
end

local ipv4_fields = { device = fields.device }
for _, setting in ipairs(SETTINGS) do
  if setting.kind == "address" then ipv4_fields[setting.column] = fields[setting.column] end
end

-- Adds one frame (held whole in `frame_tvb`) to the tree; gives its summary.
local function add_frame(tree, frame_tvb, frame, pinfo)
  local length = frame_tvb:len()
  local code = frame_tvb(1, 1):uint()
  local entry = CODES[code]
  local text = entry and entry.text or string.format("code 0x%02X", code)
  local has_star = length >= FRAME_OVERHEAD and frame_tvb(length - 5, 1):uint() == END_OF_DATA
  local payload_length = has_star and length - FRAME_OVERHEAD or length - 4
  local subtree = tree:add(chronel, frame_tvb(), "Chronel " .. frame.direction .. ": " .. text)
  subtree:add(fields.direction, frame.direction):set_generated()
  subtree:add(fields.code, frame_tvb(1, 1))
  subtree:add(fields.name, text):set_generated()
  local summary = frame.direction .. " " .. text

  local kind = entry and (frame.direction == "reply" and entry.reply_kind or entry.command_kind) or "payload"
  local expected = entry and (frame.direction == "reply" and entry.reply or entry.command)
  if payload_length > 0 then
    local payload = frame_tvb(2, payload_length)
    subtree:add(fields.payload, payload)
    if expected ~= payload_length then
      subtree:add_proto_expert_info(experts.length,
        string.format("Payload of %d bytes; code 0x%02X has %s", payload_length, code,
                      expected and tostring(expected) or "no fixed length"))
    elseif ipv4_fields[kind] then
      subtree:add(ipv4_fields[kind], payload)
      summary = summary .. " " .. tostring(payload:ipv4())
    elseif kind == "mac" then
      subtree:add(fields.mac, payload)
      summary = summary .. " " .. tostring(payload:ether())
    elseif kind == "mode" then
      local mode = payload:uint()
      subtree:add(fields.mode, payload)
      summary = summary .. " " .. (MODES[mode] or ("mode " .. mode))
    elseif kind == "status" then
      local status = payload:uint()
      subtree:add(fields.status, payload)
      local meaning = STATUS[status] or ("unknown status " .. status)
      if code == RESTART_REQUIRED_CODE and status == 0 then meaning = RESTART_REQUIRED_TEXT end
      subtree:add(fields.ack, meaning):set_generated()
      summary = summary .. ": " .. meaning
    elseif kind == "reset" then
      subtree:add(fields.reset, payload)
      subtree:add(fields.reset_good, tostring(payload:bytes()):lower() == RESET_PAYLOAD):set_generated()
    end
  end

  if has_star then
    local digits = frame_tvb(length - 4, 2)
    local high, low = hex_value(digits(0, 1):uint()), hex_value(digits(1, 1):uint())
    local calculated = code
    for i = 2, 2 + payload_length - 1 do calculated = bit.bxor(calculated, frame_tvb(i, 1):uint()) end
    local stated = high and low and (high * 16 + low)
    local item = subtree:add(fields.checksum, digits, stated or 0)
    subtree:add(fields.checksum_calculated, calculated):set_generated()
    subtree:add(fields.checksum_good, stated == calculated):set_generated()
    if stated ~= calculated then
      item:add_proto_expert_info(experts.checksum_bad,
        string.format("Checksum digits %s; the frame's is %02X", digits:string(), calculated))
      summary = summary .. " [bad checksum]"
    end
  end
  if frame.split_from then
    subtree:add(fields.split_from, frame.split_from):set_generated()
    subtree:add(fields.split_datagrams, frame.datagrams):set_generated()
    subtree:add_proto_expert_info(experts.split,
      string.format("Frame split over %d datagrams, from frame %d", frame.datagrams, frame.split_from))
    summary = summary .. " [split]"
  end
  return summary
end

-- Whether the datagram is one of ours: it starts a frame, or continues one
-- (on the first pass); it was found to be (on later passes).
local function ours(tvb, pinfo)
  if tvb:len() == 0 then return false end
  if pinfo.visited then return results[pinfo.number] ~= nil end
  local flow = endpoint(pinfo.src, pinfo.src_port) .. ">" .. endpoint(pinfo.dst, pinfo.dst_port)
  return tvb(0, 1):uint() == START or pending[flow] ~= nil
end

-- Gives 0 for a datagram that is not ours, so that it stays plain UDP.
local function dissect(tvb, pinfo, tree)
  if not ours(tvb, pinfo) then return 0 end
  if not pinfo.visited then results[pinfo.number] = analyse(tvb, pinfo) end
  local result = results[pinfo.number]
  pinfo.cols.protocol = "Chronel"
  local root = tree:add(chronel, tvb(), "Chronel datagram")
  root:add(fields.frames, #result.frames):set_generated()
  if #result.frames > 1 then
    root:add_proto_expert_info(experts.several, #result.frames .. " frames in one datagram")
  end
  local summaries = {}
  for _, frame in ipairs(result.frames) do
    local frame_tvb
    local first = frame.first - result.offset  -- 1-based position in this datagram
    if first >= 1 then
      frame_tvb = tvb(first - 1, frame.length):tvb()
    else
      frame_tvb = ByteArray.new(frame.text, true):tvb("Reassembled frame")
    end
    summaries[#summaries + 1] = add_frame(root, frame_tvb, frame, pinfo)
  end
  for _, stray in ipairs(result.stray) do
    local first = math.max(stray.first - result.offset, 1)
    local last_byte = stray.last - result.offset
    if last_byte >= first then
      root:add(fields.stray, tvb(first - 1, last_byte - first + 1))
        :add_proto_expert_info(experts.stray, (last_byte - first + 1) .. " bytes outside any frame")
    end
  end
  if result.unfinished then
    local first = math.max(result.unfinished.first - result.offset, 1)
    local item = root:add(fields.unfinished, tvb(first - 1))
    if result.unfinished.overrun then
      item:add_proto_expert_info(experts.abandoned,
        string.format("No end within %d bytes: the frame is abandoned", LONGEST_RUN))
    elseif result.abandoned then
      item:add_proto_expert_info(experts.abandoned,
        string.format("The rest of the frame never came: frame %d %s", result.abandoned.by, result.abandoned.why))
    else
      item:add_proto_expert_info(experts.unfinished)
    end
    if result.continued_in then root:add(fields.continued_in, result.continued_in):set_generated() end
    summaries[#summaries + 1] = "unfinished frame"
  end
  pinfo.cols.info = table.concat(summaries, "; ")
  return tvb:len()
end

chronel.dissector = dissect

-- The devices' port (the preference; 23 unless changed), both ways: a tool
-- may send from any port. Decode As offers the dissector for any other.
local udp_ports = DissectorTable.get("udp.port")
local registered_port = nil

local function register_port()
  if registered_port == chronel.prefs.port then return end
  if registered_port then udp_ports:remove(registered_port, chronel) end
  registered_port = chronel.prefs.port
  udp_ports:add(registered_port, chronel)
end

chronel.prefs_changed = register_port
register_port()
udp_ports:add_for_decode_as(chronel)
