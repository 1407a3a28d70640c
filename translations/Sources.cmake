# Which sources each translation file holds the texts of, as globs under the source tree. One
# list serves the maintainers' update and the test that no text lacks its English form.
set(rz_translation_files operations_en.ts kry_en.ts desktop_en.ts web_en.ts)
set(rz_translation_sources_operations_en.ts operations/*.h operations/*.cpp core/*.h core/*.cpp core/kry/*.h
    core/kry/*.cpp core/strong/*.h core/strong/*.cpp platform/*.h platform/*.cpp mount/*.h mount/*.cpp)
set(rz_translation_sources_kry_en.ts cli/*.h cli/*.cpp)
set(rz_translation_sources_desktop_en.ts ui/*.h ui/*.cpp)
# The page's scripts keep their texts in page-texts.js: lupdate's parser stops at the async
# functions of the others, and would find nothing there.
set(rz_translation_sources_web_en.ts web/*.h web/*.cpp web/page-texts.js)
# Scripts lupdate cannot read, searched only for German texts left unmarked.
set(rz_translation_scanned_only web/page.js web/worker.js)
