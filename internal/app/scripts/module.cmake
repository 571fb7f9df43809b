# Alone in its library, so that a program whose own objects define the function (the table
# the build writes) never takes this file's definition from the archive.
tarn_module(internal_app_scripts)
