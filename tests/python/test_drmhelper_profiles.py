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
