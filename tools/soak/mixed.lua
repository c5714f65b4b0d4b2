-- wrk script: the connections of a thread take the paths given after "--" in
-- turn, so one run loads several addresses at once.
--   wrk -s tools/soak/mixed.lua URL -- /path1 /path2 ...
local paths = {}
local next_index = 1

function init(args)
  for _, path in ipairs(args) do paths[#paths + 1] = path end
  if #paths == 0 then paths[1] = "/" end
end

function request()
  local path = paths[next_index]
  next_index = next_index % #paths + 1
  return wrk.format("GET", path)
end
