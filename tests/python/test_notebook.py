"""The example notebook runs headless on a real Jupyter kernel, every cell without error."""
import os

import nbclient
import nbformat

SOURCE = os.environ.get("FINWORLD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def test_the_quickstart_notebook_runs(tmp_path):
    notebook = nbformat.read(os.path.join(SOURCE, "examples", "quickstart.ipynb"), as_version=4)
    # A cell that fails raises CellExecutionError here.
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3", resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = [output for cell in notebook.cells if cell.cell_type == "code" for output in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    # The model shown twice, the two plots.
    assert len(pictures) == 4
