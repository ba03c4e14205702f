import "../../styles/tokens.css";
import "../../styles/overlay.css";
import "../../styles/transcript.css";
import { mountOverlay } from "../overlay/page";

mountOverlay();
