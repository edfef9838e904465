# Options for `cmake --graphviz` (docs/architecture.md): the project's libraries and the program,
# without tests, benchmarks, screenshot programs, helpers or generated targets.
set(GRAPHVIZ_GRAPH_NAME "VellHttpUploader libraries")
set(GRAPHVIZ_EXECUTABLES TRUE)
set(GRAPHVIZ_EXTERNAL_LIBS TRUE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "_tst_" "TestSupport$" "^bench_" "^soak_" "^shot_" "^VellShot" "^fuzz_"
    "^vell_test_" "_autogen" "_resources_" "^Qt6::Test$" "^Qt6::Core_private" "^Threads::" "^WrapAtomic"
    "^Qt6::moc$" "^Qt6::rcc$" "^Qt6::Platform$" "^Qt6::GlobalConfig" "OpenGL" "Vulkan" "^/" "^Qt6::DBus_private" "^WrapDBus")
