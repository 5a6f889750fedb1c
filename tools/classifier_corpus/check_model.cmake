# Fails unless resources/classifier/c1.model is the model the corpus trains:
# writes the generated corpus into CORPUS, then runs the trainer's check.
#   cmake -DPYTHON=… -DTRAINER=… -DSOURCE=<project> -DCORPUS=<folder> -P check_model.cmake
file(REMOVE_RECURSE "${CORPUS}")
execute_process(
  COMMAND "${PYTHON}" "${SOURCE}/tools/classifier_corpus/generate_corpus.py" "${CORPUS}"
  RESULT_VARIABLE _generated)
if(NOT _generated EQUAL 0)
  message(FATAL_ERROR "generate_corpus.py failed: ${_generated}")
endif()
execute_process(
  COMMAND "${TRAINER}" --corpus "${SOURCE}/resources/classifier/corpus" --corpus "${CORPUS}"
          --model "${SOURCE}/resources/classifier/c1.model" --check
  RESULT_VARIABLE _checked)
if(NOT _checked EQUAL 0)
  message(FATAL_ERROR "c1.model is not the model the corpus trains")
endif()
