/* Section layout of the stub. Every section costs a file-alignment pad, so
   the read-only data rides with the code (read and execute, never write)
   and the few initialised variables ride in .idata (read and write, which
   the loader needs anyway for the import address table). The import table
   stays at the start of .idata, where the data directory points.

   The code is in two sections. .text holds what runs first: the entry
   point that restores the rest, its decoder and the fixed texts it may
   show; and the message table and dialog templates, which are deflated
   already. .ztext holds all other code and read-only data, at the
   addresses it runs from; after linking, tools/stubpack replaces its bytes
   with their deflated form (see src/platform/win32/code_unpack.cpp). What is
   left: .text, .ztext, .idata, .bss (no file bytes), .rsrc and .reloc. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *code_unpack.cpp.obj(.text .text$* .rdata .rdata$*)
    *code_inflate.cpp.obj(.text .text$* .rdata .rdata$*)
    *fixed_texts.cpp.obj(.rdata .rdata$*)
    /* Already deflated, so deflating it again gains nothing: it fills the
       room that .text has left in its last file block instead. */
    *resource_data.cpp.obj(.rdata .rdata$*)
  }
  .ztext BLOCK(__section_alignment__) :
  {
    __ztext_start__ = .;
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    . = ALIGN(16);
    *(.rdata)
    *(SORT(.rdata$*))
    __ztext_end__ = .;
  }
  .idata BLOCK(__section_alignment__) :
  {
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The zero descriptor that ends the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    . = ALIGN(16);
    *(.data)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.eh_frame*)
    *(.debug*)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
