# What a front-end's folder (framework/backends/NAME, added from the list of
# the top CMakeLists.txt, in its order) tells the host and the scenario tests
# about itself. The lists these functions make keep that order.

# keskade_host_front_end(NAME): keskade-control takes NAME after --backend.
# The first one is the front-end built into the framework library; every
# other one is a library of its own that the host loads (framework/front_end.h),
# named even where it is not built, so that asking for it says so.
function(keskade_host_front_end name)
  set_property(GLOBAL APPEND PROPERTY KESKADE_HOST_FRONT_ENDS ${name})
endfunction()

# keskade_front_end_scenarios(NAME TIMEOUT SECONDS [ENVIRONMENT VAR=VALUE...]):
# every scenario plays on NAME (tests/scenarios/), with SCENARIO_BACKEND=NAME
# and the ENVIRONMENT it needs to run without a display.
function(keskade_front_end_scenarios name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "ENVIRONMENT")
  set_property(GLOBAL APPEND PROPERTY KESKADE_SCENARIO_FRONT_ENDS ${name})
  set_property(GLOBAL PROPERTY KESKADE_SCENARIO_TIMEOUT_${name} ${arg_TIMEOUT})
  set_property(GLOBAL PROPERTY KESKADE_SCENARIO_ENVIRONMENT_${name} SCENARIO_BACKEND=${name} ${arg_ENVIRONMENT})
endfunction()
