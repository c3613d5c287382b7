/* Section layout of the stub: an ordinary image, as the linker lays it out,
   with as few sections as that allows (every section costs a file-alignment
   pad).

   .text   all code and read-only data: read and execute, never written.
   .idata  the import table (where the data directory points, at its start)
           and the few initialised variables: read and write, which the
           loader needs anyway for the import address table. Never executed.
   .bss    zero-filled variables; no bytes in the file.
   .reloc  the base relocations, so that the system may load the image at
           any address.
   .rsrc   the icon, the manifest and the version details. It comes last so
           that sorvex-build can rewrite it at any size (its own icon,
           version details or execution level) before it adds the section
           that carries the archive. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    . = ALIGN(16);
    *(.rdata)
    KEEP (*(.rdata$sorvex_load_config))
    *(SORT(.rdata$*))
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
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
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
