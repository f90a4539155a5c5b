// The built module's dynamic symbol table, read from the file itself: a host that loads
// several modules into one process binds same-named global symbols across them, so the
// module must define no global symbol but its three entry points.
#include "HostTestSupport.h"

#include <elf.h>

#include <cstring>
#include <set>
#include <string>

namespace
{

juce::File moduleBinary()
{
    return hosttest::bundlePath().getChildFile ("Contents/x86_64-linux/Quorvella.so");
}

template <typename Record>
bool readRecord (const juce::MemoryBlock& file, size_t offset, Record& record)
{
    if (offset > file.getSize() || file.getSize() - offset < sizeof (Record))
        return false;

    std::memcpy (&record, static_cast<const char*> (file.getData()) + offset, sizeof (Record));
    return true;
}

// Names of the symbols of .dynsym that the module defines with a binding another module
// could bind to (global, weak or GNU unique), as `nm -D --defined-only` lists them.
// Records an ADD_FAILURE and returns what it has when the file is not a readable ELF64.
std::set<std::string> definedDynamicSymbols (const juce::File& binary)
{
    std::set<std::string> names;
    juce::MemoryBlock file;

    if (! binary.loadFileAsData (file))
    {
        ADD_FAILURE() << "cannot read " << binary.getFullPathName();
        return names;
    }

    Elf64_Ehdr header {};

    if (! readRecord (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
    {
        ADD_FAILURE() << "not an ELF64 file";
        return names;
    }

    const auto section = [&] (size_t index, Elf64_Shdr& out)
    {
        return index < header.e_shnum && readRecord (file, (size_t) header.e_shoff + index * sizeof (Elf64_Shdr), out);
    };

    bool foundTable = false;

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr symbols {}, strings {};

        if (! section (i, symbols) || symbols.sh_type != SHT_DYNSYM)
            continue;

        foundTable = true;

        if (! section (symbols.sh_link, strings) || symbols.sh_entsize != sizeof (Elf64_Sym))
        {
            ADD_FAILURE() << "malformed .dynsym";
            return names;
        }

        for (size_t s = 1; s < symbols.sh_size / sizeof (Elf64_Sym); ++s)
        {
            Elf64_Sym symbol {};

            if (! readRecord (file, (size_t) symbols.sh_offset + s * sizeof (Elf64_Sym), symbol))
                break;

            const auto binding = ELF64_ST_BIND (symbol.st_info);
            const bool bindable = binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE;

            if (symbol.st_shndx == SHN_UNDEF || ! bindable || symbol.st_name >= strings.sh_size)
                continue;

            const auto* text = static_cast<const char*> (file.getData()) + strings.sh_offset + symbol.st_name;
            names.insert (std::string (text, strnlen (text, (size_t) (strings.sh_size - symbol.st_name))));
        }
    }

    if (! foundTable)
        ADD_FAILURE() << "no .dynsym section";

    return names;
}

TEST (ModuleSymbols, DefinesExactlyTheThreeEntryPoints)
{
    const auto names = definedDynamicSymbols (moduleBinary());
    const std::set<std::string> expected { "GetPluginFactory", "ModuleEntry", "ModuleExit" };

    std::string listed;

    for (const auto& name : names)
        listed += "\n  " + name;

    EXPECT_EQ (names, expected) << "defined dynamic symbols:" << listed;
}

} // namespace
