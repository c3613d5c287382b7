# The stub's compressed resource data (message texts and dialog templates),
# generated on the build host by tools/msggen/msggen.py for both flavours.
find_program(SFX_PYTHON3 python3 REQUIRED)

set(SFX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(SFX_RESOURCE_DATA ${SFX_GENERATED_DIR}/resources/resource_data.cpp)
set(SFX_MESSAGE_IDS ${SFX_GENERATED_DIR}/resources/message_ids.h)

add_custom_command(
  OUTPUT ${SFX_RESOURCE_DATA} ${SFX_MESSAGE_IDS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SFX_GENERATED_DIR}/resources
  COMMAND ${SFX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/msggen/msggen.py
          --texts ${CMAKE_SOURCE_DIR}/src/resources/message_texts.h
          --out ${SFX_RESOURCE_DATA}
          --ids ${SFX_MESSAGE_IDS}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/msggen/msggen.py
          ${CMAKE_SOURCE_DIR}/src/resources/message_texts.h
  COMMENT "Compressing the message table and the dialog templates"
  VERBATIM)

set(SFX_GENERATED_SOURCES ${SFX_RESOURCE_DATA} ${SFX_MESSAGE_IDS})
# Every target that includes the generated header waits for it.
add_custom_target(sfx_generated DEPENDS ${SFX_GENERATED_SOURCES})
