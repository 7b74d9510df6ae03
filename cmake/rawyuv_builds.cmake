# The builds of one library or program from one list of sources and flags:
# the plain build; its sanitized twin (NAME_asan, RAWYUV_SANITIZE), which
# the tests run against a second time (ctest -L asan); and, for the
# libraries the fuzzers use, a fuzz twin (NAME_fuzz, RAWYUV_BUILD_FUZZ)
# with libFuzzer's coverage. Every twin links the twins of the project's
# libraries it uses, so that one flag list reaches the whole program.

# AddressSanitizer and UBSan, any report fatal, so that a finding fails
# its test or ends its fuzz run: the one spelling of the sanitizers' flags,
# for compiling and linking alike (also the sanitized GIMP 3 build's).
set(RAWYUV_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

if(RAWYUV_SANITIZE)
  include(CheckCXXSourceCompiles)
  list(JOIN RAWYUV_SANITIZERS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${RAWYUV_SANITIZERS})
  check_cxx_source_compiles("int main() { return 0; }" RAWYUV_HAVE_SANITIZERS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT RAWYUV_HAVE_SANITIZERS)
    message(WARNING "The compiler cannot build with -fsanitize=address,undefined: no sanitized tests")
    set(RAWYUV_SANITIZE OFF)
  endif()
endif()

# The kinds of build made, with their name suffixes: "" always, _asan with
# RAWYUV_SANITIZE, _fuzz with RAWYUV_BUILD_FUZZ where `fuzz` is true.
function(rawyuv_build_suffixes out fuzz)
  set(suffixes "-")
  if(RAWYUV_SANITIZE)
    list(APPEND suffixes _asan)
  endif()
  if(fuzz AND RAWYUV_BUILD_FUZZ)
    list(APPEND suffixes _fuzz)
  endif()
  set(${out} ${suffixes} PARENT_SCOPE)
endfunction()

# `items` with each project library replaced by its twin of `suffix`
# where it has one.
function(rawyuv_twins_of out suffix)
  set(twins "")
  foreach(item ${ARGN})
    if(NOT suffix STREQUAL "" AND TARGET ${item}${suffix})
      list(APPEND twins ${item}${suffix})
    else()
      list(APPEND twins ${item})
    endif()
  endforeach()
  set(${out} ${twins} PARENT_SCOPE)
endfunction()

# The flags of a twin of `suffix` on `target`: the sanitizers PUBLIC (so
# that whatever links it is built and linked the same way) and `optimize`
# for its own code (-O1 -g: readable stacks at a speed the exhaustive
# kernel tests can bear); the fuzz twin also libFuzzer's coverage.
function(rawyuv_twin_flags target suffix scope optimize)
  if(suffix STREQUAL "_asan")
    target_compile_options(${target} ${scope} ${RAWYUV_SANITIZERS} PRIVATE ${optimize})
    target_link_options(${target} ${scope} ${RAWYUV_SANITIZERS})
  elseif(suffix STREQUAL "_fuzz")
    target_compile_options(${target} ${scope} ${RAWYUV_SANITIZERS} PRIVATE -g -fsanitize=fuzzer-no-link)
    target_link_options(${target} ${scope} ${RAWYUV_SANITIZERS})
  endif()
endfunction()

# rawyuv_library(NAME [FUZZ] [PIC] SOURCES src... [LINK lib...]
#                [PRIVATE_LINK lib...] [OPTIONS opt...])
# The static library NAME and its twins; includes name their floor
# ("core/format/geometry.h"). OPTIONS are compile options of every build;
# PIC makes every build position-independent, for shared objects that link it.
function(rawyuv_library name)
  cmake_parse_arguments(ARG "FUZZ;PIC" "" "SOURCES;LINK;PRIVATE_LINK;OPTIONS" ${ARGN})
  rawyuv_build_suffixes(suffixes "${ARG_FUZZ}")
  foreach(suffix ${suffixes})
    if(suffix STREQUAL "-")
      set(suffix "")
    endif()
    set(target ${name}${suffix})
    add_library(${target} STATIC ${ARG_SOURCES})
    if(ARG_PIC)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    rawyuv_twins_of(public "${suffix}" ${ARG_LINK})
    rawyuv_twins_of(private "${suffix}" ${ARG_PRIVATE_LINK})
    target_link_libraries(${target} PUBLIC ${public} PRIVATE ${private})
    target_compile_options(${target} PUBLIC ${ARG_OPTIONS})
    rawyuv_twin_flags(${target} "${suffix}" PUBLIC -O1 -g)
  endforeach()
endfunction()

# rawyuv_program(NAME [SANITIZED_NAME name] [SANITIZED_OPTIMIZE opt...]
#                SOURCES src... [LINK lib...])
# The executable NAME and, with RAWYUV_SANITIZE, its sanitized twin
# (SANITIZED_NAME, default NAME_asan) linked with the libraries' twins;
# its own code at SANITIZED_OPTIMIZE (default -O1 -g).
function(rawyuv_program name)
  cmake_parse_arguments(ARG "" "SANITIZED_NAME" "SOURCES;LINK;SANITIZED_OPTIMIZE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(RAWYUV_SANITIZE)
    if(NOT ARG_SANITIZED_NAME)
      set(ARG_SANITIZED_NAME ${name}_asan)
    endif()
    if(NOT ARG_SANITIZED_OPTIMIZE)
      set(ARG_SANITIZED_OPTIMIZE -O1 -g)
    endif()
    add_executable(${ARG_SANITIZED_NAME} ${ARG_SOURCES})
    rawyuv_twins_of(links _asan ${ARG_LINK})
    target_link_libraries(${ARG_SANITIZED_NAME} PRIVATE ${links})
    rawyuv_twin_flags(${ARG_SANITIZED_NAME} _asan PRIVATE "${ARG_SANITIZED_OPTIMIZE}")
  endif()
endfunction()
