# The stub's compressed resource data (message texts and dialog templates),
# generated on the build host by tools/msggen/msggen.py for both flavours.
find_program(SFX_PYTHON3 python3 REQUIRED)

set(SFX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(SFX_RESOURCE_DATA ${SFX_GENERATED_DIR}/resources/resource_data.cpp)
set(SFX_MESSAGE_IDS ${SFX_GENERATED_DIR}/resources/message_ids.h)
# The languages: one source file each; the builder writes their tables into
# a self-extractor (language_data.cpp, native only), the stub knows only the
# names of the texts (language_ids.h).
set(SFX_LANGUAGE_IDS ${SFX_GENERATED_DIR}/resources/language_ids.h)
set(SFX_LANGUAGE_DATA ${SFX_GENERATED_DIR}/resources/language_data.cpp)
file(GLOB SFX_LANGUAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/languages/*.txt)
# Where the texts shown by name (kNameText constants) are written down: the
# resource block carries their English, the languages translate them.
set(SFX_CODE_TEXT_FILES ${CMAKE_SOURCE_DIR}/src/resources/message_texts.h)

add_custom_command(
  OUTPUT ${SFX_RESOURCE_DATA} ${SFX_MESSAGE_IDS} ${SFX_LANGUAGE_IDS} ${SFX_LANGUAGE_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SFX_GENERATED_DIR}/resources
  COMMAND ${SFX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/msggen/msggen.py
          --texts ${CMAKE_SOURCE_DIR}/src/resources/message_texts.h
          --out ${SFX_RESOURCE_DATA}
          --ids ${SFX_MESSAGE_IDS}
          --language-ids ${SFX_LANGUAGE_IDS}
          --language-data ${SFX_LANGUAGE_DATA}
          --code-texts ${SFX_CODE_TEXT_FILES}
          --languages ${SFX_LANGUAGE_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/msggen/msggen.py
          ${CMAKE_SOURCE_DIR}/tools/msggen/languages.py
          ${CMAKE_SOURCE_DIR}/tools/msggen/msggen_text.py
          ${CMAKE_SOURCE_DIR}/src/resources/message_texts.h
          ${SFX_LANGUAGE_FILES}
          ${SFX_CODE_TEXT_FILES}
  COMMENT "Compressing the message table and the dialog templates"
  VERBATIM)

set(SFX_GENERATED_SOURCES ${SFX_RESOURCE_DATA} ${SFX_MESSAGE_IDS} ${SFX_LANGUAGE_IDS})
# Every target that includes the generated header waits for it.
add_custom_target(sfx_generated DEPENDS ${SFX_GENERATED_SOURCES} ${SFX_LANGUAGE_DATA})
