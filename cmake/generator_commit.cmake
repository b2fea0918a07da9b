# Writes OUTPUT with the source tree's commit (and "-dirty" for uncommitted
# changes) as GENERATOR_COMMIT, touching it only when that changes, so that
# the tools which record their commit rebuild only then.
execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
file(WRITE "${OUTPUT}.new" "#pragma once\nconstexpr const char* GeneratorCommit = \"${commit}\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
