import h5py
import numpy as np
import pytest

import roadmesh


@pytest.fixture
def profile_file(tmp_path):
    path = str(tmp_path / "profiles.h5")
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=np.zeros((192, 2), dtype=np.float32))
    return path


def test_open_and_close(pg, profile_file):
    h = roadmesh.Drmhelper()
    h.open_hdf(profile_file, "speeds")
    h.open_hdf(profile_file, "speeds")
    h.close_hdf()
    h.close_hdf()


def test_close_without_open_does_nothing(pg, capfd):
    roadmesh.Drmhelper().close_hdf()
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("file_exists, dataset", [(False, "speeds"), (True, "no_such_dataset")])
def test_missing_file_or_dataset_raises_at_once_naming_both(pg, profile_file, tmp_path, capfd, file_exists, dataset):
    path = profile_file if file_exists else str(tmp_path / "missing.h5")
    with pytest.raises(RuntimeError) as raised:
        roadmesh.Drmhelper().open_hdf(path, dataset)
    assert path in str(raised.value) and dataset in str(raised.value)
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("data", [
    np.array([[b"fast", b"slow"]] * 96, dtype="S8"),
    np.zeros((96, 2), dtype=[("lo", "f4"), ("hi", "f4")]),
])
def test_dataset_that_is_not_numbers_is_refused_at_open(pg, tmp_path, data):
    path = str(tmp_path / "odd.h5")
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=data)
    with pytest.raises(RuntimeError, match="cannot be read as 32-bit floats"):
        roadmesh.Drmhelper().open_hdf(path, "speeds")


def test_integer_dataset_is_read(pg, tmp_path):
    path = str(tmp_path / "ints.h5")
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=np.ones((96, 2), dtype=np.int32))
    roadmesh.Drmhelper().open_hdf(path, "speeds")


@pytest.mark.parametrize("names", [("{}", "speeds\0x"), ("{}\0x", "speeds")])
def test_name_with_a_nul_is_refused(pg, profile_file, names):
    with pytest.raises(RuntimeError, match="NUL"):
        roadmesh.Drmhelper().open_hdf(names[0].format(profile_file), names[1])
