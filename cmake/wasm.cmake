# The WebAssembly programs (make wasm). A threaded configuration links two
# loaders of one module, trelwick.wasm: trelwick.js for browsers (a Web
# Worker loads it) and trelwick-node.js for Node, whose file system is the
# host's (the link writes a trelwick-node.wasm too, the same bytes, which the
# package leaves out); a configuration without threads links
# trelwick-single.js for pages that are not cross-origin isolated. Both
# configurations read the default network from the file beside them.

# Debian's emscripten runs its JavaScript tools with the system's Node, which
# finds the acorn parser they need only through NODE_PATH.
if(EXISTS /usr/share/nodejs/acorn)
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
endif()

set(WASM_DIR ${CMAKE_SOURCE_DIR}/wasm)
# The network is a data segment of 21 MB; the module starts with room for it
# and grows on demand (a large "Hash") up to the 4 GiB of 32-bit addresses.
set(WASM_LINK_FLAGS
  -sMODULARIZE=1 -sEXPORT_NAME=TrelwickModule
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB
  -sTOTAL_STACK=8MB
  -sEXPORTED_FUNCTIONS=_main,_trelwick_command,_trelwick_busy,_trelwick_succeeded,_trelwick_must_wait,_trelwick_usage,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,FS,writeArrayToMemory,UTF8ToString
  --pre-js ${CMAKE_BINARY_DIR}/pre.js)
get_filename_component(TRELWICK_NETWORK_NAME ${TRELWICK_NETWORK_FILE} NAME)
configure_file(${WASM_DIR}/src/pre.js ${CMAKE_BINARY_DIR}/pre.js @ONLY)

function(trelwick_wasm_program name environment)
  add_executable(${name} src/main_wasm.cpp)
  target_link_libraries(${name} PRIVATE trelwick_core)
  target_link_options(${name} PRIVATE ${WASM_LINK_FLAGS} -sENVIRONMENT=${environment} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX ".js" LINK_DEPENDS ${CMAKE_BINARY_DIR}/pre.js)
endfunction()

if(TRELWICK_WASM_THREADS)
  # Threads come from a pool of workers the module makes before it starts
  # (it cannot wait for a new one while its main thread is busy): one per
  # search thread and one for the benchmark. pre.js sizes it.
  set(POOL -sPTHREAD_POOL_SIZE=trelwickPoolSize\(Module\))
  trelwick_wasm_program(trelwick web,worker ${POOL})
  trelwick_wasm_program(trelwick-node node ${POOL} -sNODERAWFS=1)
else()
  # A search gives the host its turn every 20 ms (emscripten_sleep in
  # Platform::yield_to_host), which Asyncify makes possible mid-search.
  trelwick_wasm_program(trelwick-single web,worker,node -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536)
endif()
