// Packed relative relocations (DT_RELR) load only under a C library that declares it reads them:
// the program must need glibc's GLIBC_ABI_DT_RELR version (2.36 and later). lld 14 packs them
// without adding that need, so this one reference to the version's own symbol adds it.
extern "C" char glibc_abi_dt_relr[];
__asm__(".symver glibc_abi_dt_relr, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
[[gnu::used]] static const void *const glibcAbiDtRelrReference = glibc_abi_dt_relr;
