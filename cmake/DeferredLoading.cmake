# Shared libraries that a window does not need (video, image codecs, colour profiles, ray tracing,
# property lists) are loaded on their first call instead of at start-up.
#
# pivora_defer_loading(<name> <library files...>) writes, at configure time, a small static library
# pivora_deferred_<name> that defines every function the libraries export. Each definition jumps
# through a slot that first points at a resolver: the first call loads the library by its SONAME
# (dlopen), looks the function up, stores it in the slot and continues into it with the caller's
# arguments untouched; later calls cost one indirect jump. Programs link the static library
# instead of the shared ones, so the shared ones are not loaded when the program starts.
#
# Only x86-64 has the trampolines; elsewhere (or with PIVORA_DEFER_LIBRARIES=OFF) the libraries are
# linked as usual.
option(PIVORA_DEFER_LIBRARIES "Load media, codec and ray-tracing libraries on first use" ON)
if(PIVORA_DEFER_LIBRARIES AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  message(STATUS "Deferred library loading needs x86-64: the libraries are linked as usual")
  set(PIVORA_DEFER_LIBRARIES OFF)
endif()
if(PIVORA_DEFER_LIBRARIES)
  enable_language(ASM)
  # The symbol listing below uses GNU nm's options; clang toolchains name llvm-nm as CMAKE_NM.
  find_program(PIVORA_GNU_NM NAMES nm REQUIRED)
  find_program(PIVORA_GNU_OBJDUMP NAMES objdump REQUIRED)
endif()

# Writes the trampolines of one shared library into the assembly text `out_var`.
function(_pivora_deferred_library_source library out_var soname_var)
  file(REAL_PATH "${library}" real)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${real}")
  execute_process(COMMAND "${PIVORA_GNU_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "Could not read the SONAME of ${real}")
  endif()
  set(soname "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${PIVORA_GNU_NM}" -D --defined-only --without-symbol-versions -P "${real}"
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not list the functions of ${real}")
  endif()
  string(REGEX MATCHALL "(^|\n)[A-Za-z][A-Za-z0-9_]* [TWi]" entries "${table}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n?([A-Za-z0-9_]+) .$" "\\1" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${real} exports no functions")
  endif()

  string(MAKE_C_IDENTIFIER "${soname}" id)
  set(slots "pivora_deferred_slots_${id}")
  set(text "\t.text\n")
  set(data "\t.section .data.rel.local,\"aw\"\n\t.p2align 3\n${slots}:\n")
  set(strings "\t.section .rodata.str1.1,\"aMS\",@progbits,1\n")
  set(table "\t.section .data.rel.ro.local,\"aw\"\n\t.p2align 3\n.Lnames_${id}:\n")
  set(index 0)
  foreach(name IN LISTS names)
    string(APPEND text "\t.globl ${name}\n\t.hidden ${name}\n\t.type ${name}, @function\n\t.p2align 4\n"
      "${name}:\n\tjmp *${slots}+${index}*8(%rip)\n\t.size ${name}, .-${name}\n"
      ".Lfirst_${id}_${index}:\n\tpushq $${index}\n\tjmp .Lresolve_${id}\n")
    string(APPEND data "\t.quad .Lfirst_${id}_${index}\n")
    string(APPEND strings ".Lname_${id}_${index}:\n\t.string \"${name}\"\n")
    string(APPEND table "\t.quad .Lname_${id}_${index}\n")
    math(EXPR index "${index} + 1")
  endforeach()

  # On entry the stack holds the function's index above the caller's return address. The argument
  # registers (and %rax, the vector-register count of variadic calls) are kept across the resolver,
  # which returns the function's address; the index is dropped and the jump leaves the stack as the
  # caller made it, with any arguments passed on it.
  string(APPEND text ".Lresolve_${id}:\n"
    "\tpushq %rdi\n\tpushq %rsi\n\tpushq %rdx\n\tpushq %rcx\n\tpushq %r8\n\tpushq %r9\n\tpushq %rax\n"
    "\tsubq $136, %rsp\n")
  foreach(i RANGE 7)
    math(EXPR offset "${i} * 16")
    string(APPEND text "\tmovdqu %xmm${i}, ${offset}(%rsp)\n")
  endforeach()
  string(APPEND text "\tleaq pivora_deferred_library_${id}(%rip), %rdi\n\tmovq 192(%rsp), %rsi\n"
    "\tcall pivora_resolve_deferred_function@PLT\n\tmovq %rax, %r11\n")
  foreach(i RANGE 7)
    math(EXPR offset "${i} * 16")
    string(APPEND text "\tmovdqu ${offset}(%rsp), %xmm${i}\n")
  endforeach()
  string(APPEND text "\taddq $136, %rsp\n"
    "\tpopq %rax\n\tpopq %r9\n\tpopq %r8\n\tpopq %rcx\n\tpopq %rdx\n\tpopq %rsi\n\tpopq %rdi\n"
    "\taddq $8, %rsp\n\tjmp *%r11\n")

  # The library's description, read by the resolver (see DeferredLibraries.h), and its entry in the
  # list of every deferred library linked into the program.
  string(APPEND data "\t.p2align 3\n\t.globl pivora_deferred_library_${id}\n\t.hidden pivora_deferred_library_${id}\n"
    "pivora_deferred_library_${id}:\n\t.quad .Lsoname_${id}\n\t.quad .Lnames_${id}\n\t.quad ${slots}\n"
    "\t.quad ${count}\n\t.quad 0\n"
    "\t.section pivora_deferred_libraries,\"aw\"\n\t.p2align 3\n\t.quad pivora_deferred_library_${id}\n")
  string(APPEND strings ".Lsoname_${id}:\n\t.string \"${soname}\"\n")
  set(${out_var} "${text}${data}${table}${strings}\t.section .note.GNU-stack,\"\",@progbits\n" PARENT_SCOPE)
  set(${soname_var} "${soname}" PARENT_SCOPE)
endfunction()

# Makes pivora_deferred_<name> from the given shared library files, and sets <name>_DEFERRED_TARGET
# in the caller's scope to what programs should link instead of them.
function(pivora_defer_loading name)
  set(target pivora_deferred_${name})
  set(sources "")
  foreach(library IN LISTS ARGN)
    if(NOT library MATCHES "\\.so(\\.[0-9.]+)?$")
      continue()  # flags and static archives pass through unchanged
    endif()
    _pivora_deferred_library_source("${library}" text soname)
    string(MAKE_C_IDENTIFIER "${soname}" id)
    set(file "${CMAKE_BINARY_DIR}/deferred/${id}.S")
    set(previous "")
    if(EXISTS "${file}")
      file(READ "${file}" previous)
    endif()
    if(NOT previous STREQUAL text)  # unchanged files keep their time, so nothing rebuilds
      file(WRITE "${file}" "${text}")
    endif()
    list(APPEND sources "${file}")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC pivora_platform_deferred ${CMAKE_DL_LIBS})
endfunction()

# Lets programs linking the imported target `imported` load its shared libraries on first use.
function(pivora_defer_imported_target imported name)
  if(NOT PIVORA_DEFER_LIBRARIES)
    return()
  endif()
  get_target_property(libraries ${imported} INTERFACE_LINK_LIBRARIES)
  pivora_defer_loading(${name} ${libraries})
  set_target_properties(${imported} PROPERTIES INTERFACE_LINK_LIBRARIES pivora_deferred_${name})
endfunction()
